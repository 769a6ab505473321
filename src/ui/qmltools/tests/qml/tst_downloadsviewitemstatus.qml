import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/DownloadsList"

// The classic row's "Complete" message comes when the shown download
// finishes, not when a cell is given one that finished before.
TestCase {
    id: test
    name: "DownloadsViewItemStatus"

    FakeAppWindow { id: appWindow }

    QtObject { id: finishedOne; property bool finished: true }
    QtObject { id: runningOne; property bool finished: false }

    Component {
        id: toolsComponent
        QtObject {
            property double itemId: -1
            property var item: null
            readonly property bool finished: item ? item.finished : false
            property bool indicatorVisible: !finished
            property bool inError: false
            property int progress: 40
        }
    }

    Component {
        id: cellComponent
        DownloadsViewItemStatus { width: 200; height: 30 }
    }

    function show(tools, id, item) {
        tools.itemId = id;
        tools.item = item;
    }

    function test_cases_data() {
        return [
            { tag: "a finished download given to a cell", first: null, second: finishedOne, shown: false },
            { tag: "a cell reused for a running download", first: finishedOne, second: runningOne, shown: false },
        ];
    }
    function test_cases(data) {
        var tools = createTemporaryObject(toolsComponent, test);
        var cell = createTemporaryObject(cellComponent, test, { tools: tools });
        if (data.first)
            show(tools, 1, data.first);
        show(tools, 2, data.second);
        compare(cell.completeShown, data.shown);
    }

    function test_the_shown_download_finishing_shows_it() {
        var item = Qt.createQmlObject("import QtQuick; QtObject { property bool finished: false }", test);
        var tools = createTemporaryObject(toolsComponent, test);
        var cell = createTemporaryObject(cellComponent, test, { tools: tools });
        show(tools, 5, item);
        verify(!cell.completeShown);
        item.finished = true;
        verify(cell.completeShown);
        // Another download given to the cell drops the message at once.
        show(tools, 6, runningOne);
        verify(!cell.completeShown);
        item.destroy();
    }
}
