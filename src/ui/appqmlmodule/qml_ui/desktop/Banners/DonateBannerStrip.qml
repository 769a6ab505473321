import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt
import org.veltrane.vlt.appfeatures
import "../BaseElements"
import "../BaseElements/V2"

// The support strip below the banners, while the donate object asks for it.
Rectangle {
    id: root
    objectName: "DonateBannerStrip"
    readonly property bool v2: appWindow.uiver === 2
    readonly property var donate: App.donate ? App.donate : null
    readonly property bool wantsToShow: appWindow.hasFeature(AppFeatures.Donate) && !!donate && donate.showDonate === true
    readonly property color textColor: v2 ? appWindow.theme_v2.textColor : appWindow.theme.foreground

    implicitHeight: 48 * appWindow.zoom
    visible: wantsToShow
    gradient: appWindow.theme_v2.donateGradient

    function accept() { if (donate) donate.onDonateDialogAccepted(); }
    function decline() { if (donate) donate.onDonateDialogDeclined(); }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: (root.v2 ? appWindow.theme_v2.mainWindowLeftMargin : 12) * appWindow.zoom
        anchors.rightMargin: 8 * appWindow.zoom
        spacing: 12 * appWindow.zoom

        BaseLabel {
            text: uicore.thankYouText
            color: root.textColor
            font.weight: Font.DemiBold
        }
        BaseLabel {
            text: qsTr("You help us grow and progress") + App.loc.emptyString
            color: root.textColor
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        BaseButton {
            objectName: "donateSupportButton"
            smallBtn: true
            blueBtn: true
            radius: 3 * appWindow.zoom
            text: uicore.supportTheProjectText + " \u2197"
            onClicked: root.accept()
        }
        Item {
            objectName: "donateCloseButton"
            Layout.preferredWidth: 28 * appWindow.zoom
            Layout.preferredHeight: 28 * appWindow.zoom

            // A drawn cross, as the dialogs' title bars have.
            Repeater {
                model: [45, -45]
                Rectangle {
                    anchors.centerIn: parent
                    width: 12 * appWindow.zoom
                    height: Math.max(1, 1.5 * appWindow.zoom)
                    rotation: modelData
                    antialiasing: true
                    color: root.textColor
                    opacity: closeArea.containsMouse ? 1 : 0.6
                }
            }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.decline()
            }
        }
    }
}
