import QtQuick
import "../BaseElements"

// A column title of the files tab that sorts the tree by its column.
TablesHeaderItem {
    id: root
    property var filesModel: null
    property int sortRole: -1
    sorted: !!filesModel && filesModel.sortBy === sortRole
    sortAscending: !!filesModel && filesModel.sortOrder === Qt.AscendingOrder
    MouseArea {
        anchors.fill: parent
        enabled: !!root.filesModel && root.sortRole >= 0
        onClicked: {
            if (root.sorted)
                root.filesModel.sortOrder = root.sortAscending ? Qt.DescendingOrder : Qt.AscendingOrder;
            else
                root.filesModel.sortBy = root.sortRole;
        }
    }
}
