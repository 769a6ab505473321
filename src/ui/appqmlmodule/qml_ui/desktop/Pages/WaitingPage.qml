import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt
import "../BaseElements"
import "../BaseElements/V2"

// Shown while the frontend is not ready: its status, its error and what the user may do about it.
Page {
    id: root
    property string pageName: "WaitingPage"
    readonly property var loadManager: App.asyncLoadMgr ? App.asyncLoadMgr : null
    readonly property bool loading: loadManager ? loadManager.loading : true
    readonly property string remoteName: loadManager && loadManager.remoteName ? loadManager.remoteName : ""
    readonly property bool v2: appWindow.uiver === 2
    property alias passwordDialog: passwordDialogPlace

    background: Rectangle {
        color: root.v2 ? appWindow.theme_v2.bgColor : appWindow.theme.background
    }

    header: Rectangle {
        implicitHeight: 108 * appWindow.zoom
        color: root.v2 ? appWindow.theme_v2.bg200 : appWindow.theme.toolbarBackground

        Column {
            anchors.left: parent.left
            anchors.leftMargin: 20 * appWindow.zoom
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10 * appWindow.zoom

            BaseLabel {
                text: appWindow.shortDisplayName
                fontSize: 20
                font.weight: Font.DemiBold
                color: root.v2 ? appWindow.theme_v2.textColor : "#ffffff"
            }

            Item {
                width: parent.width - 20 * appWindow.zoom
                height: 24 * appWindow.zoom
                BaseLabel {
                    id: loadingText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Loading") + App.loc.emptyString
                          + (root.remoteName ? " (" + qsTr("Connection to %1").arg(root.remoteName) + App.loc.emptyString + ")" : "")
                    color: root.v2 ? appWindow.theme_v2.bg800 : "#ffffff"
                }
                ProgressIndicator {
                    visible: !root.v2
                    anchors.left: loadingText.right
                    anchors.leftMargin: 12 * appWindow.zoom
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.loading
                }
                ProgressBar_V2 {
                    visible: root.v2
                    anchors.left: loadingText.right
                    anchors.leftMargin: 12 * appWindow.zoom
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    running: root.loading
                }
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40 * appWindow.zoom, 600 * appWindow.zoom)
        spacing: 16 * appWindow.zoom

        BaseLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
            text: {
                if (!root.loadManager)
                    return "";
                let t = root.loadManager.status || "";
                if (root.loadManager.error)
                    t += " " + qsTr("Error: %1").arg(root.loadManager.error) + App.loc.emptyString;
                return t;
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10 * appWindow.zoom
            BaseButton {
                visible: !!root.loadManager && !root.loading && root.loadManager.canUserRetryLoad
                text: qsTr("Retry") + App.loc.emptyString
                blueBtn: true
                onClicked: root.loadManager.retryLoad()
            }
            BaseButton {
                visible: !!root.loadManager && !root.loading && root.loadManager.canUserCancelLoad
                text: qsTr("Cancel") + App.loc.emptyString
                onClicked: root.loadManager.cancelLoad()
            }
            BaseButton {
                visible: !!root.loadManager && root.loading && root.loadManager.canUserCancelLoad
                text: qsTr("Abort") + App.loc.emptyString
                onClicked: root.loadManager.cancelLoad()
            }
        }
    }

    // The password of a remote application; the dialog's file comes with the dialogs.
    DialogPlace {
        id: passwordDialogPlace
        dialogSource: appWindow.shellFile("Dialogs/AuthDialog.qml")
        onLoaded: {
            item.showUserField = false;
            item.accepted.connect((user, password, remember) => root.loadManager.authorize(password, remember));
            item.rejected.connect(() => root.loadManager.cancelLoad());
        }
    }

    Connections {
        target: root.loadManager
        ignoreUnknownSignals: true
        function onUnauthorized() {
            passwordDialogPlace.openWith(null);
        }
    }
}
