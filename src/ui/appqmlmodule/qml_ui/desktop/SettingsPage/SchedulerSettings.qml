import QtQuick
import QtQuick.Layouts
import org.veltrane.vlt 1.0
import "../BaseElements"

// The schedule new downloads get: days of the week and a time window. A
// schedule needs at least one day, else nothing is stored.
SettingsGroup {
    id: root
    property SettingsKeys keys: SettingsKeys {}
    readonly property var dmcore: App.settings ? App.settings.dmcore : null
    readonly property var stored: dmcore ? App.settings.toSchedule(dmcore.value(keys.scheduleForNewDownloads)) : undefined
    property bool enabledForNew: dmcore ? App.settings.toBool(dmcore.value(keys.enableSchedulerForNewDownloads)) : false
    property int days: stored ? stored.days : 0x7f
    property int fromTime: stored ? stored.fromTime : 0
    // The scheduler takes minutes up to the day's last one: a day ends at 23:59.
    readonly property int lastMinute: 24 * 60 - 1
    property int toTime: stored ? Math.min(stored.toTime, lastMinute) : lastMinute
    readonly property var dayNames: [qsTr("Mon") + App.loc.emptyString, qsTr("Tue") + App.loc.emptyString,
                                     qsTr("Wed") + App.loc.emptyString, qsTr("Thu") + App.loc.emptyString,
                                     qsTr("Fri") + App.loc.emptyString, qsTr("Sat") + App.loc.emptyString,
                                     qsTr("Sun") + App.loc.emptyString]

    title: qsTr("Scheduler") + App.loc.emptyString
    invalid: enabledForNew && days === 0

    function store() {
        if (!dmcore || (enabledForNew && days === 0))
            return;
        if (enabledForNew) {
            const s = App.settings.fromSchedule(days, fromTime, toTime);
            if (s.length === 0)
                return;
            dmcore.setValue(keys.scheduleForNewDownloads, s);
        }
        dmcore.setValue(keys.enableSchedulerForNewDownloads, App.settings.fromBool(enabledForNew));
    }

    function timeText(minutes) {
        const h = Math.floor(minutes / 60), m = minutes % 60;
        return (h < 10 ? "0" : "") + h + ":" + (m < 10 ? "0" : "") + m;
    }

    BaseCheckBox {
        objectName: "schedulerForNew"
        text: qsTr("Schedule new downloads") + App.loc.emptyString
        checked: root.enabledForNew
        onClicked: { root.enabledForNew = checked; root.store(); }
    }

    RowLayout {
        enabled: root.enabledForNew
        spacing: 10 * appWindow.zoom
        Repeater {
            model: 7
            BaseCheckBox {
                objectName: "scheduleDay" + index
                text: root.dayNames[index]
                checked: (root.days & (1 << index)) !== 0
                onClicked: {
                    root.days = checked ? (root.days | (1 << index)) : (root.days & ~(1 << index));
                    root.store();
                }
            }
        }
    }

    RowLayout {
        enabled: root.enabledForNew
        spacing: 8 * appWindow.zoom
        BaseLabel { text: qsTr("From") + App.loc.emptyString }
        BaseComboBox {
            objectName: "scheduleFrom"
            model: 24
            displayText: root.timeText(currentIndex * 60)
            currentIndex: Math.min(23, Math.floor(root.fromTime / 60))
            onActivated: (i) => { root.fromTime = i * 60; root.store(); }
        }
        BaseLabel { text: qsTr("to") + App.loc.emptyString }
        BaseComboBox {
            objectName: "scheduleTo"
            model: {
                let ends = [];
                for (let h = 1; h <= 24; ++h)
                    ends.push(root.timeText(Math.min(h * 60, root.lastMinute)));
                return ends;
            }
            currentIndex: Math.max(0, Math.ceil(root.toTime / 60) - 1)
            onActivated: (i) => { root.toTime = Math.min((i + 1) * 60, root.lastMinute); root.store(); }
        }
    }

    BaseLabel {
        objectName: "scheduleNoDay"
        visible: root.invalid
        text: qsTr("Choose at least one day.") + App.loc.emptyString
        color: appWindow.uiver === 2 ? appWindow.theme_v2.danger : appWindow.theme.errorMessage
    }
}
