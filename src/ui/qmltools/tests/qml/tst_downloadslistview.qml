import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/DownloadsList"

// Both list versions load in a window without a frontend, make delegates for
// the visible rows only, and carry the names the harness finds them by.
TestCase {
    id: test
    name: "DownloadsListView"
    when: windowShown
    // TestCase hides itself unless told otherwise; the screenshots need it shown.
    visible: true
    width: 900
    height: 400

    FakeAppWindow { id: appWindow }

    FakeDownloadsModel { id: downloads }

    function init() {
        downloadRows.fill(500);
        var ids = [];
        for (var k = 0; k < 500; ++k)
            ids.push(100 + k);
        downloads.ids = ids;
    }

    function findNamed(item, name) {
        if (item.objectName === name)
            return item;
        for (var k = 0; k < item.children.length; ++k) {
            var found = findNamed(item.children[k], name);
            if (found)
                return found;
        }
        return null;
    }

    function test_versions_data() {
        return [{ tag: "version 1", uiver: 1, file: "DownloadsListView.qml" },
                { tag: "version 2", uiver: 2, file: "V2/DownloadsListView_V2.qml" }];
    }
    function test_versions(data) {
        appWindow.uiver = data.uiver;
        var c = Qt.createComponent("qrc:/qml_ui/desktop/DownloadsList/" + data.file);
        compare(c.status, Component.Ready, c.errorString());
        var view = createTemporaryObject(c, test, { width: 900, height: 400, downloadsModel: downloads, rowsModel: downloadRows });
        verify(view);
        var list = findNamed(view, "downloadsListView");
        verify(list, "no list view by its name");
        tryVerify(function() { return list.count === 500; });
        // A few rows of 500 have delegates.
        var delegates = 0;
        for (var k = 0; k < list.contentItem.children.length; ++k) {
            if (String(list.contentItem.children[k].objectName).indexOf("downloadsListRow_") === 0)
                ++delegates;
        }
        verify(delegates > 0 && delegates < 40, "delegates: " + delegates);
        verify(findNamed(list.contentItem, "downloadsListRow_100"));
        // What the downloads page and its keyboard use.
        view.header = test;
        ["positionViewAtIndex", "performCurrentAction", "removeCurrentDownloads", "quickLookCurrent", "showAll",
         "resetFilters"].forEach(function(f) { compare(typeof view[f], "function", f); });
        view.positionViewAtIndex(499, ListView.Contain);
        tryVerify(function() { return findNamed(list.contentItem, "downloadsListRow_599") !== null; });
        if (typeof artifactsDir !== "undefined" && artifactsDir !== "") {
            waitForRendering(view);
            var image = grabImage(view);
            image.save(artifactsDir + "/downloadslist-empty-frontend-v" + data.uiver + ".png");
        }
    }

    function test_version_loader() {
        appWindow.uiver = 2;
        var c = Qt.createComponent("qrc:/qml_ui/desktop/DownloadsList/DownloadsViewByVersion.qml");
        var loader = createTemporaryObject(c, test, { width: 900, height: 300 });
        tryVerify(function() { return loader.status === Loader.Ready; });
        verify(findNamed(loader.item, "downloadsListView"));
        compare(String(loader.source).indexOf("_V2") !== -1, true);
    }
}
