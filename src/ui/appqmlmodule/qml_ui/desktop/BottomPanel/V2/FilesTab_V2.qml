import QtQuick
import ".."

// The new interface's files tab; the tree is the same.
FilesTab {
    objectName: "filesTab"
}
