import QtQuick
import ".."

// The new interface's general tab: the same facts, laid out looser.
GeneralTab {
    objectName: "generalTab"
    rowSpacing: 10 * appWindow.zoom
}
