pragma Singleton
import QtQuick
import "timeutils.js" as TimeUtils
import "sizeutils.js" as SizeUtils

// Text helpers shared by every page.
QtObject {
    readonly property var timeUtils: TimeUtils
    readonly property var sizeUtils: SizeUtils
}
