.pragma library

// The files that the mp3 and mp4 conversions of a download produced, and
// their tree by folders for the bottom panel.

// The folder part of a path, with its trailing "/"; "" for a bare name.
function folderPart(path) {
    var k = path.lastIndexOf("/");
    return k < 0 ? "" : path.substring(0, k + 1);
}

function namePart(path) {
    return path.substring(folderPart(path).length);
}

// {path, name, folder, format, size} per file of both results, mp3 first. A
// path beginning "./" lies in the result's folder; without a folder it
// cannot be placed and is left out.
function files(info3) {
    var result = [];
    if (!info3)
        return result;
    var formats = [["mp3", "MP3"], ["mp4", "MP4"]];
    for (var i = 0; i < formats.length; ++i) {
        var r = info3[formats[i][0]];
        if (!r || r.empty || !r.files)
            continue;
        var dir = r.dir ? String(r.dir) : "";
        for (var j = 0; j < r.files.length; ++j) {
            var f = r.files[j];
            var path = f && f.path !== undefined ? String(f.path) : "";
            if (path.length === 0)
                continue;
            if (path.indexOf("./") === 0) {
                if (dir.length === 0)
                    continue;
                path = (dir.charAt(dir.length - 1) === "/" ? dir : dir + "/") + path.substring(2);
            }
            var size = f.size !== undefined && Number(f.size) >= 0 ? Number(f.size) : -1;
            result.push({ "path": path, "name": namePart(path), "folder": folderPart(path),
                          "format": formats[i][1], "size": size });
        }
    }
    return result;
}

// The levels of a path: a drive root ("C:/"), the root "/" or a network
// share ("//server/share/") is one level, then each folder and the name.
function levels(path) {
    var root = "";
    var m = /^([A-Za-z]:\/|\/\/[^\/]+\/[^\/]+\/|\/)/.exec(path);
    if (m)
        root = m[1];
    var rest = path.substring(root.length).split("/").filter(function(s) { return s.length > 0; });
    return root.length > 0 ? [root].concat(rest) : rest;
}

function newFolder(name, path) {
    return { "name": name, "path": path, "isFolder": true, "size": 0, "filesCount": 0, "children": [] };
}

// Folders hold their sizes summed (-1 when any is not known) and the number
// of files below them. The nodes returned are the top level: below the chain
// of folders that each hold only one folder.
function tree(list) {
    var top = newFolder("", "");
    for (var i = 0; i < list.length; ++i) {
        var file = list[i];
        var parts = levels(file.path);
        var node = top;
        var path = "";
        for (var k = 0; k < parts.length - 1; ++k) {
            path += parts[k];
            if (path.charAt(path.length - 1) !== "/")
                path += "/";
            var next = null;
            for (var c = 0; c < node.children.length; ++c) {
                if (node.children[c].isFolder && node.children[c].name === parts[k]) {
                    next = node.children[c];
                    break;
                }
            }
            if (!next) {
                next = newFolder(parts[k], path);
                node.children.push(next);
            }
            node = next;
        }
        node.children.push({ "name": parts[parts.length - 1], "path": file.path, "isFolder": false,
                             "format": file.format, "size": file.size, "filesCount": 1, "children": [] });
    }
    sum(top);
    while (top.children.length === 1 && top.children[0].isFolder && onlyFolderChild(top.children[0]))
        top = top.children[0];
    return top.children;
}

function onlyFolderChild(node) {
    return node.children.length === 1 && node.children[0].isFolder;
}

function sum(node) {
    if (!node.isFolder)
        return;
    var size = 0, count = 0;
    for (var i = 0; i < node.children.length; ++i) {
        var child = node.children[i];
        sum(child);
        count += child.filesCount;
        size = size < 0 || child.size < 0 ? -1 : size + child.size;
    }
    node.size = size;
    node.filesCount = count;
}

// The nodes as rows of a list, each with its depth, folders before their contents.
function rows(nodes, depth) {
    var result = [];
    var d = depth || 0;
    for (var i = 0; i < nodes.length; ++i) {
        var n = nodes[i];
        result.push({ "name": n.name, "path": n.path, "isFolder": n.isFolder, "format": n.format || "",
                      "size": n.size, "filesCount": n.filesCount, "depth": d });
        if (n.isFolder)
            result = result.concat(rows(n.children, d + 1));
    }
    return result;
}
