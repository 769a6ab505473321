import QtQuick
import "../"

BaseContextMenu {
}
