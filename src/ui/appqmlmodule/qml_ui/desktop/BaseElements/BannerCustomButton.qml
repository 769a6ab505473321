import QtQuick

// A small button of the banners.
CustomButton {
    smallBtn: true
    radius: 3 * appWindow.zoom
}
