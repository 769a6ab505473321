import QtQuick
import org.veltrane.vlt 1.0

// The tag list of the filters bar: order, which tags fit, new tags and their colours.
QtObject {
    id: root

    property int uiver: 1
    // The interface setting hideTags: an object keyed by tag id.
    property var hideTags: ({})
    property int viewTagId: 0
    property string viewTagName: ""
    property int editedTagId: 0
    property string editedTagName: ""

    property var allTags: []
    property var visibleTags: []
    property var hiddenTags: []
    property string newTagColor: "red"
    property string pendingTagName: ""

    readonly property var colors: ["#D73C3D", "#00157A", "#009C7E", "#1B433C", "#643D19", "#EC642A",
        "#6D1949", "#008AC5", "#6ACE39", "#FFB600", "#FF9753", "#FF716E", "#FA48AA", "#D135B6", "#00C3C4",
        "#B4C400", "#CC4401", "#CC1886", "#541CC6", "#004AC6", "#0090C6", "#435B64", "#00F200", "#FC150C"]

    readonly property var tagsManager: App.downloads ? App.downloads.tags : null

    function tagName(t) {
        return t.readOnly ? qsTranslate("Tags", t.name) : t.name;
    }

    // System tags first (ids descending), then custom ones.
    function sortTags(tags, version) {
        var system = tags.filter(function(t) { return t.id < 0; });
        var custom = tags.filter(function(t) { return t.id > 0; });
        system.sort(function(a, b) { return b.id - a.id; });
        if (version === 2) {
            custom.sort(function(a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : a.id - b.id; });
        } else {
            custom.sort(function(a, b) {
                var d = b.count - a.count;
                return d !== 0 ? d : a.id - b.id;
            });
        }
        return system.concat(custom);
    }

    function readTags() {
        if (!tagsManager)
            return;
        var ids = tagsManager.allTagsIds();
        var list = [];
        for (var k = 0; k < ids.length; ++k) {
            var t = tagsManager.tag(ids[k]);
            if (!t)
                continue;
            list.push({ id: t.id, name: t.name, readOnly: t.readOnly, color: String(t.color),
                        count: t.downloadsIds.length });
        }
        allTags = sortTags(list, uiver);
        pickNewTagColor(lastNewTagColor);
    }

    function isHidden(id) {
        return hideTags !== null && typeof hideTags === "object" && !Array.isArray(hideTags)
                && hideTags[String(id)] === true;
    }

    function label(t) {
        var name = t.id === editedTagId && editedTagName !== "" ? editedTagName : tagName(t);
        return name + " (" + t.count + ")";
    }

    // Splits the shown tags for the free width; textWidth measures a label.
    function split(tags, width, textWidth, unit, viewId) {
        var visible = [], hidden = [];
        var w = width;
        var viewTag = null;
        for (var k = 0; k < tags.length; ++k) {
            if (tags[k].id === viewId)
                viewTag = tags[k];
        }
        var tagWidth = function(t) { return Math.max(45 * unit, textWidth(label(t)) + 32 * unit); };
        var viewShown = false;
        for (var i = 0; i < tags.length; ++i) {
            var t = tags[i];
            var tw = tagWidth(t);
            var roomForView = viewTag && !viewShown && t.id !== viewId ? tagWidth(viewTag) : 0;
            if (w - tw - roomForView > 0 || (t.id === viewId && w - tw > 0)) {
                visible.push(t);
                w -= tw;
                if (t.id === viewId)
                    viewShown = true;
            } else {
                if (viewTag && !viewShown && w - tagWidth(viewTag) > 0) {
                    visible.push(viewTag);
                    viewShown = true;
                }
                for (var j = i; j < tags.length; ++j) {
                    if (visible.indexOf(tags[j]) === -1)
                        hidden.push(tags[j]);
                }
                break;
            }
        }
        return { visible: visible, hidden: hidden };
    }

    function layout(width, textWidth, unit) {
        var shown = allTags.filter(function(t) { return !isHidden(t.id); });
        var wasVisible = visibleTags.some(function(t) { return t.id === editedTagId; });
        var r = split(shown, width, textWidth, unit, viewTagId);
        visibleTags = r.visible;
        hiddenTags = r.hidden;
        if (editedTagId !== 0 && wasVisible && r.hidden.some(function(t) { return t.id === editedTagId; }))
            viewTagId = editedTagId;
    }

    // From the 24 colours no custom tag uses and other than the last one; all when none is left.
    function pickNewTagColor(last) {
        var used = {};
        for (var k = 0; k < allTags.length; ++k) {
            if (allTags[k].id > 0)
                used[allTags[k].color.toLowerCase()] = true;
        }
        var free = colors.filter(function(c) {
            return !used[c.toLowerCase()] && c.toLowerCase() !== String(last).toLowerCase();
        });
        var from = free.length ? free : colors;
        newTagColor = from[Math.floor(Math.random() * from.length)];
    }

    function addTag(name, color) {
        var n = String(name).trim();
        if (n === "" || !tagsManager)
            return false;
        pendingTagName = n;
        pendingTagColor = color !== undefined ? String(color) : newTagColor;
        tagsManager.acquireNextTagId();
        return true;
    }
    property string pendingTagColor: ""
    property string lastNewTagColor: ""

    function editTag(id, name, color, extensions, folder) {
        var t = tagsManager ? tagsManager.tag(id) : null;
        if (!t || t.readOnly)
            return;
        var n = String(name).trim();
        if (n !== "")
            t.name = n;
        if (color !== undefined)
            t.color = color;
        if (extensions !== undefined)
            t.defaultExtensions = extensions;
        if (folder !== undefined)
            t.defaultDownloadFolder = String(folder).trim();
    }

    property Connections managerConnections: Connections {
        target: root.tagsManager
        function onNextTagId(id) {
            if (root.pendingTagName === "")
                return;
            var used = root.pendingTagColor;
            root.tagsManager.addTag(id, root.pendingTagName, used);
            root.pendingTagName = "";
            root.lastNewTagColor = used;
            root.pickNewTagColor(used);
        }
        function onWasReset() { root.readTags(); }
        function onTagAdded() { root.readTags(); }
        function onTagChanged() { root.readTags(); }
        function onTagRemoved() { root.readTags(); }
        function onDownloadsTagsChanged() { root.readTags(); }
    }

    onUiverChanged: readTags()
    Component.onCompleted: readTags()
}
