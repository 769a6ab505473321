import QtQml

// The click that closes a popup must not open it again at once.
QtObject {
    property var lastCloseTime: 0
    function onPopupClosed() { lastCloseTime = Date.now(); }
    function isPopupClosedRecently() { return Date.now() - lastCloseTime < 300; }
}
