import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// "About": the program's version and build, and the other parties' libraries
// it is made with, each with its licence.
BaseDialog {
    id: root
    objectName: "AboutDialog"
    readonly property var libs: App.thirdPartyLibsInfos ? App.thirdPartyLibsInfos : null
    readonly property int libsCount: libs ? libs.size() : 0
    readonly property string versionText: {
        const hash = typeof App.versionHash === "string" ? App.versionHash : ""
        return App.version + (hash.length ? " (" + hash + ")" : "")
    }
    readonly property string buildDateText: App.buildDateTime && !isNaN(App.buildDateTime.getTime())
                                            ? App.buildDateTime.toLocaleDateString(Qt.locale(), Locale.ShortFormat) : ""

    title: qsTr("About") + App.loc.emptyString

    function accept() { close() }

    onCloseClick: close()
    onReturnPressed: close()

    ColumnLayout {
        Layout.preferredWidth: 480 * appWindow.zoom
        Layout.maximumWidth: 480 * appWindow.zoom
        spacing: 6 * appWindow.zoom

        BaseLabel {
            objectName: "aboutName"
            large: true
            font.bold: true
            text: appWindow.displayName
        }
        BaseLabel {
            objectName: "aboutVersion"
            text: (qsTr("Version %1") + App.loc.emptyString).arg(root.versionText)
        }
        BaseLabel {
            objectName: "aboutBuildDate"
            visible: root.buildDateText.length > 0
            text: (qsTr("Build date: %1") + App.loc.emptyString).arg(root.buildDateText)
        }
        BaseLabel {
            objectName: "aboutQt"
            text: (qsTr("Made with Qt %1") + App.loc.emptyString).arg(App.qtVersion())
        }
        BaseLabel {
            text: "\u00a9 " + App.copyrightYears() + " " + appWindow.displayName
        }

        BaseLabel {
            Layout.topMargin: 8 * appWindow.zoom
            visible: root.libsCount > 0
            dialogLabel: true
            text: qsTr("Libraries used:") + App.loc.emptyString
        }

        ListView {
            id: libsList
            objectName: "aboutLibraries"
            visible: root.libsCount > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 220 * appWindow.zoom)
            clip: true
            spacing: 4 * appWindow.zoom
            boundsBehavior: Flickable.StopAtBounds
            model: root.libsCount
            ScrollBar.vertical: BaseScrollBar { policy: libsList.contentHeight > libsList.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            delegate: RowLayout {
                required property int index
                width: libsList.width - 12 * appWindow.zoom
                spacing: 6 * appWindow.zoom

                BaseHyperLabel {
                    objectName: "libName"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: {
                        const name = root.libs.displayName(index)
                        const version = root.libs.displayVersion(index)
                        return version.length ? name + " " + version : name
                    }
                    textFormat: Text.PlainText
                    url: root.libs.url(index).toString()
                    underline: url.length > 0
                }
                BaseHyperLabel {
                    objectName: "libLicense"
                    visible: text.length > 0
                    text: root.libs.licenseDisplayName(index)
                    textFormat: Text.PlainText
                    url: root.libs.licenseUrl(index).toString()
                    underline: url.length > 0
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6 * appWindow.zoom
            BaseButton {
                objectName: "okButton"
                blueBtn: true
                text: qsTr("OK") + App.loc.emptyString
                onClicked: root.close()
            }
        }
    }
}
