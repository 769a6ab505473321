import QtQuick

// Which hideable columns show, kept as the JSON text of the interface
// setting downloadsListColumns; a text that is not such JSON shows them all.
QtObject {
    id: root

    property string settingsText: typeof uiSettingsTools !== "undefined" && uiSettingsTools.settings
            ? uiSettingsTools.settings.downloadsListColumns : ""
    readonly property var names: ["status", "speed", "size", "added"]

    property bool statusVisible: true
    property bool speedVisible: true
    property bool sizeVisible: true
    property bool addedVisible: true

    function parse(text) {
        var result = { status: true, speed: true, size: true, added: true };
        var obj = null;
        try {
            obj = text ? JSON.parse(text) : null;
        } catch (e) {
            obj = null;
        }
        if (obj === null || typeof obj !== "object" || Array.isArray(obj))
            return result;
        for (var k = 0; k < names.length; ++k) {
            var c = obj[names[k]];
            if (c !== null && typeof c === "object" && typeof c.visible === "boolean")
                result[names[k]] = c.visible;
        }
        return result;
    }

    function apply(text) {
        var v = parse(text);
        statusVisible = v.status;
        speedVisible = v.speed;
        sizeVisible = v.size;
        addedVisible = v.added;
    }

    function toText() {
        return JSON.stringify({
            status: { visible: statusVisible }, speed: { visible: speedVisible },
            size: { visible: sizeVisible }, added: { visible: addedVisible }
        });
    }

    function setVisible(name, visible) {
        root[name + "Visible"] = visible;
        var text = toText();
        if (typeof uiSettingsTools !== "undefined" && uiSettingsTools.settings)
            uiSettingsTools.settings.downloadsListColumns = text;
        else
            settingsText = text;
    }

    onSettingsTextChanged: apply(settingsText)
    Component.onCompleted: apply(settingsText)
}
