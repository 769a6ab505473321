import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// The links of a batch, each of which can be left out before adding.
ColumnLayout {
    id: root
    // [{index, title, url, size}] of the batch's children.
    property var entries: []
    // Indexes left out, as the creator knows them.
    property var excluded: ({})
    readonly property int selectedCount: {
        let n = 0;
        for (let i = 0; i < entries.length; ++i)
            if (!excluded[entries[i].index])
                ++n;
        return n;
    }
    signal exclusionChanged(int index, bool excludedNow)
    spacing: 4 * appWindow.zoom

    function bytes(n) {
        return typeof App.bytesAsText === "function" ? App.bytesAsText(n) : n + " B";
    }

    function setExcluded(index, value) {
        const copy = Object.assign({}, excluded);
        if (value)
            copy[index] = true;
        else
            delete copy[index];
        excluded = copy;
        exclusionChanged(index, value);
    }

    BaseLabel {
        objectName: "batchCountText"
        dialogLabel: true
        text: (qsTr("Downloads: %1 of %2 selected") + App.loc.emptyString).arg(root.selectedCount).arg(root.entries.length)
    }

    ListView {
        id: list
        objectName: "batchList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 160 * appWindow.zoom)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.entries
        ScrollBar.vertical: BaseScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        delegate: RowLayout {
            width: list.width - 12 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseCheckBox {
                objectName: "batchItem" + modelData.index
                Layout.fillWidth: true
                checked: !root.excluded[modelData.index]
                text: (modelData.title || modelData.url).replace(/[\r\n\t]+/g, " ")
                onClicked: root.setExcluded(modelData.index, !checked)
                BaseToolTip {
                    visible: parent.hovered && modelData.url.length > 0
                    text: modelData.url
                }
            }
            BaseLabel {
                // Links not queried yet know no size (0 or -1).
                visible: modelData.size > 0
                text: root.bytes(modelData.size)
            }
        }
    }
}
