import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "Change download URL": a new address for the same file of a download; with
// `mirror` set, one more address to fetch it from ("Add mirror").
BaseDialog {
    id: root
    objectName: "ChangeUrlDialog"
    property bool mirror: false
    property double downloadId: -1
    readonly property var info: downloadId >= 0 && App.downloads && App.downloads.infos
                                ? App.downloads.infos.info(downloadId) : null
    readonly property string url: urlField.text.trim()
    readonly property bool validUrl: url.length > 0 && App.tools.isUrlValid(url)

    title: qsTr("Change download URL") + App.loc.emptyString

    function openFor(id) {
        downloadId = id
        if (!info)
            return
        urlField.text = mirror ? "" : info.resourceUrl.toString()
        open()
    }

    function apply() {
        if (!info || !validUrl)
            return
        const newUrl = App.tools.urlFromUserInput(url)
        if (mirror)
            info.addMirrorUrl(newUrl)
        else if (newUrl.toString() !== info.resourceUrl.toString())
            info.resourceUrl = newUrl
        close()
    }

    onCloseClick: close()
    onReturnPressed: apply()

    ColumnLayout {
        Layout.preferredWidth: 520 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        BaseLabel { dialogLabel: true; text: (root.mirror ? qsTr("Mirror URL:") : qsTr("URL:")) + App.loc.emptyString }
        BaseTextField {
            id: urlField
            objectName: "urlField"
            Layout.fillWidth: true
            focus: true
            onAccepted: root.apply()
        }
        BaseLabel {
            objectName: "urlError"
            visible: root.url.length > 0 && !root.validUrl
            text: qsTr("Invalid URL") + App.loc.emptyString
            color: appWindow.theme.errorMessage
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: !!root.info && root.validUrl
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.apply()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
