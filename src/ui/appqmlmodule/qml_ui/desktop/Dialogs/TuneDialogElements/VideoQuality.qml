import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The version of a media download: its quality, format and size as the site gives them.
RowLayout {
    id: root
    // The first download's version selector; null hides the block.
    property var selector: null
    readonly property var versions: {
        let list = [];
        const n = selector ? selector.versionCount : 0;
        for (let i = 0; i < n; ++i) {
            let parts = [selector.quality(i), selector.format(i)].filter(t => t && t.length > 0);
            const size = selector.size(i);
            if (size >= 0 && typeof App.bytesAsText === "function")
                parts.push(App.bytesAsText(size));
            list.push(parts.length ? parts.join(" · ").replace(/[\r\n\t]+/g, " ") : qsTr("Version %1").arg(i + 1));
        }
        return list;
    }
    signal chosen(int index)
    visible: versions.length > 1
    spacing: 8 * appWindow.zoom

    BaseLabel {
        dialogLabel: true
        text: qsTr("Quality") + App.loc.emptyString
    }
    DownloadQualityCombobox {
        objectName: "videoQualityCombo"
        Layout.fillWidth: true
        versions: root.versions
        selectedVersion: root.selector ? Math.max(0, root.selector.selectedVersion) : 0
        onActivated: index => root.chosen(index)
    }
}
