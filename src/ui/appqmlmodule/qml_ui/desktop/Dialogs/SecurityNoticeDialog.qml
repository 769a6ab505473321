import QtQuick
import QtQuick.Layouts
import Qt.labs.settings
import org.veltrane.vlt 1.0
import "../BaseElements"

// A security announcement of the maker. The page it links to is the user's
// to set in settings.ini ("Addresses/securityNoticePageUrl"); none by
// default, and then there is no link and nothing opens.
BaseDialog {
    id: root
    objectName: "SecurityNoticeDialog"
    readonly property string pageUrl: addresses.securityNoticePageUrl.trim()
    readonly property bool pageSet: pageUrl.length > 0 && !!App.tools && App.tools.isBrowsableUrl(pageUrl)

    title: qsTr("Important security notice") + App.loc.emptyString

    Settings {
        id: addresses
        fileName: App.appqSettingsIniFilePath()
        category: "Addresses"
        property string securityNoticePageUrl: ""
    }

    function openPage() {
        if (pageSet)
            Qt.openUrlExternally(pageUrl)
        close()
    }

    function accept() { close() }

    onCloseClick: close()
    onReturnPressed: close()

    DialogWrappedLabel {
        objectName: "securityNoticeText"
        Layout.preferredWidth: 420 * appWindow.zoom
        Layout.maximumWidth: 420 * appWindow.zoom
        text: (qsTr("The makers of %1 have published an important security announcement.") + App.loc.emptyString)
              .arg(appWindow.displayName)
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6 * appWindow.zoom
        spacing: 8 * appWindow.zoom
        BaseButton {
            objectName: "readMoreButton"
            visible: root.pageSet
            blueBtn: true
            text: qsTr("Read more") + App.loc.emptyString
            onClicked: root.openPage()
        }
        BaseButton {
            objectName: "okButton"
            blueBtn: !root.pageSet
            text: qsTr("OK") + App.loc.emptyString
            onClicked: root.close()
        }
    }
}
