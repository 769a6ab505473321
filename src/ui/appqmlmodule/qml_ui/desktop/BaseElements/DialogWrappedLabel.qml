import QtQuick

// A wrapping text inside dialogs, with the dialog text colour of the new interface.
BaseLabel {
    dialogLabel: true
    wrapMode: Text.Wrap
}
