import QtQuick
import "DownloadWindow"

// What the main window runs beside its pages once the frontend is ready.
Item {
    id: root
    visible: false
    readonly property alias downloadsWindowsManager: windowsManager
    DownloadsWindowsManager { id: windowsManager }
}
