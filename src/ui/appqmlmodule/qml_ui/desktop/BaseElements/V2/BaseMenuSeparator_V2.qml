import QtQuick
import "../"

BaseContextMenuSeparator {
}
