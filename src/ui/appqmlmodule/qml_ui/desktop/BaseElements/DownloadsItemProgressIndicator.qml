import QtQuick

// The progress bar of a list row: thinner in compact view.
ProgressIndicator {
    small: appWindow.compactView
}
