import QtQuick
import org.veltrane.vlt 1.0

// The digest of one file of a download with a chosen algorithm. Digests
// found are kept per algorithm while the tools serve one file; choosing
// another algorithm while one runs aborts it and starts the new one once the
// abort is reported, since the engine calculates one digest of a file at once.
QtObject {
    id: root

    property double downloadId: -1
    property int fileIndex: 0
    // The service's values: MD5 1, SHA-1 2, SHA-256 4, SHA-512 6.
    readonly property var algorithms: [1, 2, 4, 6]
    property int algorithm: 4
    property var hashes: ({})
    property int runningAlgorithm: -1
    property int nextAlgorithm: -1
    property string errorText
    property var hasher: App.downloads ? App.downloads.filesHash : null
    readonly property var info: downloadId >= 0 && App.downloads && App.downloads.infos
                                ? App.downloads.infos.info(downloadId) : null
    readonly property bool calculating: runningAlgorithm >= 0
    readonly property string hash: hashes[algorithm] !== undefined ? hashes[algorithm] : ""
    // The download's lock progress while it is locked for the digest; -1 else.
    readonly property int progress: info && info.lockReason === "calculateHash" && info.loRunning
                                    ? Math.floor(info.loProgress) : -1
    readonly property string fileName: {
        const file = info ? info.fileInfo(fileIndex) : null;
        return file && file.path ? file.path : info ? info.title : "";
    }

    function reset(id, index) {
        abort();
        downloadId = id;
        fileIndex = index > 0 ? index : 0;
        hashes = {};
        errorText = "";
    }

    // A digest already found is shown as it is.
    function choose(alg) {
        algorithm = alg;
        errorText = "";
        if (hashes[alg] !== undefined || !hasher || downloadId < 0)
            return;
        if (calculating) {
            // One abort asked is enough: what comes after it is the last choice.
            const abortAsked = nextAlgorithm >= 0;
            if (runningAlgorithm === alg && !abortAsked)
                return;
            nextAlgorithm = alg;
            if (!abortAsked)
                hasher.abortCalculate(downloadId, fileIndex);
            return;
        }
        runningAlgorithm = alg;
        hasher.calculate(downloadId, fileIndex, alg);
    }

    function chooseIndex(index) {
        if (index >= 0 && index < algorithms.length)
            choose(algorithms[index]);
    }

    function abort() {
        nextAlgorithm = -1;
        if (calculating && hasher)
            hasher.abortCalculate(downloadId, fileIndex);
        runningAlgorithm = -1;
    }

    readonly property Connections hasherConnections: Connections {
        target: root.hasher
        function onFinished(id, index, value, error) {
            if (!root.calculating || id !== root.downloadId || index !== root.fileIndex)
                return;
            const done = root.runningAlgorithm;
            root.runningAlgorithm = -1;
            const next = root.nextAlgorithm;
            root.nextAlgorithm = -1;
            if (!error || !error.hasError) {
                let found = Object.assign({}, root.hashes);
                found[done] = value;
                root.hashes = found;
            } else if (next < 0) {
                root.errorText = error.displayTextLong || qsTr("Unknown error") + App.loc.emptyString;
            }
            if (next >= 0)
                root.choose(next);
        }
    }
}
