import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../../BaseElements"

// Warns before the user commits that a stopped or broken transfer cannot
// continue where it left off.
RowLayout {
    id: root
    // AbstractDownloadsUi::DownloadResumeSupport of the built download.
    property int resumeSupport: 0
    readonly property int resumeSupportAbsent: 2
    visible: resumeSupport === resumeSupportAbsent
    spacing: 6 * appWindow.zoom

    Rectangle {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4 * appWindow.zoom
        width: 8 * appWindow.zoom
        height: width
        radius: width / 2
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
    }

    BaseLabel {
        objectName: "noResumeSupportText"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("The server does not support resuming this download. If it stops or the connection breaks, it will start over.") + App.loc.emptyString
    }
}
