import QtQuick

// A filter button that sets the list's state filter; clicking the selected one shows all again.
BaseFilterButton {
    id: root
    property var viewTools: null
    property int flags: 0

    selected: !!viewTools && viewTools.downloadsStatesFilter === flags
    onClicked: {
        if (viewTools)
            viewTools.setDownloadsStatesFilter(selected ? 0 : flags);
    }
}
