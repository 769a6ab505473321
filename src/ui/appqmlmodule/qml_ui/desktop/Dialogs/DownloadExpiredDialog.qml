import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"
import "../Tools"

// "Download Failure": the link of a partly done download has expired. Only a
// fresh link from its web page lets it go on: the dialog opens that page and
// takes the new link, which replaces the old one before the download resumes.
BaseDialog {
    id: root
    objectName: "DownloadExpiredDialog"
    property double downloadId: -1
    readonly property var info: DownloadsTools.info(downloadId)
    readonly property string pageUrl: info ? info.webPageUrl.toString() : ""
    readonly property string newUrl: urlField.text.trim()
    readonly property bool newUrlOk: newUrl.length > 0 && App.tools.isBrowsableUrl(newUrl)

    title: qsTr("Download Failure") + App.loc.emptyString

    function openFor(id) {
        downloadId = id;
        urlField.text = "";
        open();
        urlField.forceActiveFocus();
    }

    function accept() {
        if (!newUrlOk || !info)
            return;
        const id = downloadId;
        info.resourceUrl = App.tools.urlFromUserInput(newUrl);
        close();
        App.downloads.mgr.startDownload(id, true);
    }

    onCloseClick: close()
    onReturnPressed: accept()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 8 * appWindow.zoom

        DialogWrappedLabel {
            objectName: "messageText"
            Layout.fillWidth: true
            text: (qsTr("The link of \"%1\" has expired. Get a fresh link from the download's web page and paste it here.")
                   + App.loc.emptyString).arg(root.info ? root.info.title : "")
        }

        BaseHyperLabel {
            objectName: "pageLink"
            visible: root.pageUrl.length > 0 && App.tools.isBrowsableUrl(root.pageUrl)
            text: qsTr("Open the download's web page") + App.loc.emptyString
            url: root.pageUrl
        }

        BaseTextField {
            id: urlField
            objectName: "urlField"
            Layout.fillWidth: true
            placeholderText: qsTr("New link") + App.loc.emptyString
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            spacing: 8 * appWindow.zoom

            BaseButton {
                objectName: "okButton"
                blueBtn: true
                enabled: root.newUrlOk
                text: qsTr("Update link") + App.loc.emptyString
                onClicked: root.accept()
            }
            BaseButton {
                objectName: "cancelButton"
                text: qsTr("Close") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
