import QtQuick

// A text area holding one string per line; empty lines are dropped.
BaseTextArea {
    property var list: []

    function listFromText() {
        return text.split("\n").map(s => s.trim()).filter(s => s.length > 0);
    }

    Component.onCompleted: text = list.join("\n")
    onListChanged: if (!activeFocus) text = list.join("\n")
    onEditingFinished: list = listFromText()
}
