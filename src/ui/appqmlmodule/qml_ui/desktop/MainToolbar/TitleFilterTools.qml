import QtQuick
import org.veltrane.vlt

// Keeps a search text and the list's title filter in step: typing filters
// after 100 ms, a filter set elsewhere comes back into the text.
QtObject {
    id: root
    property string text: ""
    readonly property var model: App.downloads ? App.downloads.model : null
    readonly property string filter: model ? model.downloadsTitleFilter : ""
    signal filterChangedElsewhere(string value)

    property Timer applyTimer: Timer {
        interval: 100
        onTriggered: if (root.model && root.model.downloadsTitleFilter !== root.text) root.model.downloadsTitleFilter = root.text
    }

    onTextChanged: applyTimer.restart()
    onFilterChanged: {
        if (!applyTimer.running && filter !== text)
            filterChangedElsewhere(filter);
    }
}
