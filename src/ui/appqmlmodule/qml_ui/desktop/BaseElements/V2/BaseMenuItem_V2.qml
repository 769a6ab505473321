import QtQuick
import "../"

BaseContextMenuItem {
}
