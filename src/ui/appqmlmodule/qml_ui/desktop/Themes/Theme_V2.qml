import QtQuick

// The new interface's palette: one flag picks the light or the dark form.
QtObject {
    id: root
    property bool isLightTheme: true

    readonly property var dark: ({
        100: "#141415", 200: "#1C1D1F", 300: "#27282A", 400: "#383A3D", 500: "#54575C",
        600: "#7A7E85", 700: "#9D9FA3", 800: "#B0B3B8", 900: "#E1E4EB", 1000: "#F4F5F5",
        primary: "#73CEFC", primaryOpacity: "#51849E", secondary: "#4EC284", amber: "#C29B4E", danger: "#C24E5D"
    })
    readonly property var light: ({
        100: "#171A1F", 200: "#1F2329", 300: "#272C33", 400: "#424B57", 500: "#5A6677",
        600: "#929DAD", 700: "#CED6E0", 800: "#E6EAEF", 900: "#ECEFF3", 1000: "#FDFDFD",
        primary: "#3F80E0", primaryOpacity: "#92B7ED", secondary: "#288F58", amber: "#8F6D28", danger: "#8F2836"
    })
    readonly property var form: isLightTheme ? light : dark

    // The light form runs its base colours backwards; 200 and 300 share one step.
    property color bg100: isLightTheme ? light[1000] : dark[100]
    property color bg200: isLightTheme ? light[900] : dark[200]
    property color bg300: isLightTheme ? light[900] : dark[300]
    property color bg400: isLightTheme ? light[700] : dark[400]
    property color bg500: isLightTheme ? light[600] : dark[500]
    property color bg600: isLightTheme ? light[500] : dark[600]
    property color bg700: isLightTheme ? light[400] : dark[700]
    property color bg800: isLightTheme ? light[300] : dark[800]
    property color bg900: isLightTheme ? light[200] : dark[900]
    property color bg1000: isLightTheme ? light[100] : dark[1000]

    property color primary: form.primary
    property color primaryOpacity: form.primaryOpacity
    property color secondary: form.secondary
    property color amber: form.amber
    property color danger: form.danger

    property color textColor: bg1000
    property color bgColor: bg100
    property color outlineBorderColor: bg400
    property color editTextBorderColor: bg400
    property color selectedTextColor: form[1000]
    property color selectedTextBgColor: form[500]
    property color placeholderTextColor: bg700
    property color hightlightBgColor: bg400
    property color popupBgColor: bg300
    property color tooltipBgColor: isLightTheme ? light[500] : dark[400]
    property color tooltipTextColor: isLightTheme ? light[900] : light[1000]
    property color dialogBgColor: bg200
    property color dialogBorderColor: outlineBorderColor
    property color glowColor: dark[300]
    property bool useGlow: isLightTheme
    property color settingsSubgroupHeader: bg800
    property color dialogSpecialAreaColor: isLightTheme ? light[1000] : dark[300]
    property real opacityDisabled: 0.4

    // The one place that names the bundled family; Qt falls back to the default font without it.
    property string fontFamily: "Inter"
    property int fontSize: 13
    property int fontWeight: 500
    property int tooltipFontSize: 12

    property int mainWindowTopMargin: 9
    property int mainWindowBottomMargin: 4
    property int mainWindowLeftMargin: 16
    property int mainWindowRightMargin: 16
    property int tagSquareSize: 12

    property color snailTextColor: light[1000]
    property Gradient snailGradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: root.isLightTheme ? "#C29B4E" : "#7C5300" }
        GradientStop { position: 1; color: root.isLightTheme ? "#F9D876" : "#C29B4E" }
    }
    property color highlightedRowColorStart: isLightTheme ? "#99DAE0E7" : Qt.lighter(dark[200], 1.2)
    property color highlightedRowColorEnd: isLightTheme ? "#00DAE0E7" : opacityColor(Qt.lighter(dark[200], 1.2), 0.5)
    property Gradient highlightedRowGradient: Gradient {
        GradientStop { position: 0; color: root.highlightedRowColorStart }
        GradientStop { position: 1; color: root.highlightedRowColorEnd }
    }
    property Gradient donateGradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: root.isLightTheme ? "#ECEFF3" : "#275972" }
        GradientStop { position: root.isLightTheme ? 0.84 : 1.0; color: root.isLightTheme ? "#B1D2FF" : "#4BA9D8" }
        GradientStop { position: 1.7; color: "#2E73D9"; }
    }

    function opacityColor(c, opacity) {
        const v = Qt.color(c);
        return Qt.rgba(v.r, v.g, v.b, opacity);
    }

    function enabledColor(c, isEnabled) {
        return isEnabled ? c : opacityColor(c, opacityDisabled);
    }
}
