import QtQuick
import "../Tools"

// Whole hours of the day, from "00:00"; the value is in minutes.
BaseComboBox {
    id: root
    property int minutes: 0
    model: {
        let hours = [];
        for (let h = 0; h < 24; ++h)
            hours.push(JsTools.timeUtils.minutesToTime(h * 60));
        return hours;
    }
    currentIndex: Math.max(0, Math.min(23, Math.floor(minutes / 60)))
    onActivated: index => minutes = index * 60
}
