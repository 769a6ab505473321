import QtQuick

// The small settings button; drawn as text so it needs no icon file.
BaseHandCursorLabel {
    text: "\u2699"
    fontSize: 16
}
