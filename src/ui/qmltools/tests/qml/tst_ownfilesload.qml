import QtQuick
import QtTest

// Each file of the list and the tools comes up on its own in the window's
// context, as the shell's loaders make them, without a warning (the C++ side
// fails the run on any).
TestCase {
    id: test
    name: "OwnFilesLoad"
    when: windowShown
    width: 900
    height: 400

    FakeAppWindow { id: appWindow }

    function test_file_data() {
        var rows = [];
        for (var v = 1; v <= 2; ++v) {
            for (var k = 0; k < ownShellFiles.length; ++k)
                rows.push({ tag: ownShellFiles[k].replace("qrc:/qml_ui/desktop/", "") + " v" + v,
                            file: ownShellFiles[k], uiver: v });
        }
        return rows;
    }

    function test_file(data) {
        appWindow.uiver = data.uiver;
        var c = Qt.createComponent(data.file);
        tryVerify(function() { return c.status !== Component.Loading; });
        compare(c.status, Component.Ready, c.errorString());
        var o = createTemporaryObject(c, test);
        verify(o !== null, data.file);
        wait(20);
    }
}
