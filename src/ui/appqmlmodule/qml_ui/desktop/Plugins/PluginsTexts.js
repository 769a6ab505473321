.pragma library

// Manifest texts go into rich-text dialogs only through here, so a name
// cannot add markup or load an image.
function escapeHtml(text) {
    return String(text === undefined || text === null ? "" : text)
        .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

// The permissions block of the "Warning!" dialogs.
function permissionsBlock(names, descriptions) {
    let rows = [];
    for (let i = 0; i < names.length; ++i)
        rows.push("<b>" + escapeHtml(names[i]) + "</b>:<br>" + escapeHtml(descriptions[i] || ""));
    return "<div style=\"margin-left:20px; margin-top:10px; margin-bottom:10px\">" + rows.join("<br>") + "</div>";
}

// One line per missing component: the component, " — ", its description and a full stop.
function componentsList(components, descriptions) {
    let text = "";
    for (let i = 0; i < components.length; ++i)
        text += "<br>" + escapeHtml(components[i]) + " \u2014 " + escapeHtml(descriptions[i] || "") + ".";
    return text;
}

// The result text of an update check.
function updateResultText(error, isNoUpdatesFound, noUpdatesText) {
    if (error)
        return error;
    return isNoUpdatesFound ? noUpdatesText : "";
}
