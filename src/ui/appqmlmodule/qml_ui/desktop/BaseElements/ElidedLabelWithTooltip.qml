import QtQuick

// A one-line label that elides and offers the whole text only when it is cut.
BaseLabelWithTooltip {
    elide: Text.ElideRight
    maximumLineCount: 1
    showTooltip: truncated
}
