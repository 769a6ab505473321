import QtQuick
import "../"

// The new interface's error line, in its danger colour.
BaseErrorLabel {
    errorColor: appWindow.theme_v2.danger
}
