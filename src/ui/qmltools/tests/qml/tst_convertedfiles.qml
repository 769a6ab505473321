import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Tools/ConvertedFiles.js" as ConvertedFiles

TestCase {
    name: "ConvertedFiles"

    function result(dir, files) {
        return { "empty": files.length === 0, "dir": dir, "files": files };
    }

    function test_files_of_both_results() {
        const info3 = {
            "mp3": result("/music", [{ "path": "./a.mp3", "size": 10 }, { "path": "/other/b.mp3", "size": -1 }]),
            "mp4": result("", [{ "path": "./lost.mp4", "size": 5 }, { "path": "/video/c.mp4", "size": 7 }])
        };
        const list = ConvertedFiles.files(info3);
        compare(list.map(f => f.path), ["/music/a.mp3", "/other/b.mp3", "/video/c.mp4"]);
        compare(list.map(f => f.format), ["MP3", "MP3", "MP4"]);
        compare(list.map(f => f.name), ["a.mp3", "b.mp3", "c.mp4"]);
        compare(list.map(f => f.folder), ["/music/", "/other/", "/video/"]);
        compare(list.map(f => f.size), [10, -1, 7]);
        compare(ConvertedFiles.files(null), []);
        compare(ConvertedFiles.files({ "mp3": result("/m", []), "mp4": null }), []);
    }

    function test_levels_data() {
        return [
            { tag: "root", path: "/home/u/a.mp3", levels: ["/", "home", "u", "a.mp3"] },
            { tag: "drive", path: "C:/Music/a.mp3", levels: ["C:/", "Music", "a.mp3"] },
            { tag: "share", path: "//nas/media/a.mp3", levels: ["//nas/media/", "a.mp3"] },
            { tag: "doubled separators", path: "/home//u/a.mp3", levels: ["/", "home", "u", "a.mp3"] },
            { tag: "bare name", path: "a.mp3", levels: ["a.mp3"] }
        ];
    }
    function test_levels(data) {
        compare(ConvertedFiles.levels(data.path), data.levels);
    }

    function file(path, size) {
        return { "path": path, "size": size, "format": "MP3", "name": ConvertedFiles.namePart(path) };
    }

    function describe(rows) {
        return rows.map(r => "  ".repeat(r.depth) + r.name + (r.isFolder ? " [" + r.filesCount + ", " + r.size + "]"
                                                                          : " " + r.size));
    }

    function test_tree_data() {
        return [
            { tag: "one folder deep down starts at that folder",
              files: [file("/home/u/Music/album/1.mp3", 3), file("/home/u/Music/album/2.mp3", 4)],
              rows: ["album [2, 7]", "  1.mp3 3", "  2.mp3 4"] },
            { tag: "two branches keep their common folder",
              files: [file("/home/u/Music/a/1.mp3", 1), file("/home/u/Music/b/2.mp3", 2), file("/home/u/Music/3.mp3", 4)],
              rows: ["Music [3, 7]", "  a [1, 1]", "    1.mp3 1", "  b [1, 2]", "    2.mp3 2", "  3.mp3 4"] },
            { tag: "an unknown size makes the folder's unknown",
              files: [file("/m/x/1.mp3", 5), file("/m/x/2.mp3", -1)],
              rows: ["x [2, -1]", "  1.mp3 5", "  2.mp3 -1"] },
            { tag: "the root is one level",
              files: [file("/a/1.mp3", 1), file("/b/2.mp3", 1)],
              rows: ["/ [2, 2]", "  a [1, 1]", "    1.mp3 1", "  b [1, 1]", "    2.mp3 1"] },
            { tag: "drives apart",
              files: [file("C:/m/1.mp3", 1), file("D:/m/2.mp3", 1)],
              rows: ["C:/ [1, 1]", "  m [1, 1]", "    1.mp3 1", "D:/ [1, 1]", "  m [1, 1]", "    2.mp3 1"] },
            { tag: "a share is one level",
              files: [file("//nas/media/1.mp3", 1), file("//nas/media/2.mp3", 2)],
              rows: ["//nas/media/ [2, 3]", "  1.mp3 1", "  2.mp3 2"] },
            { tag: "nothing", files: [], rows: [] }
        ];
    }
    function test_tree(data) {
        compare(describe(ConvertedFiles.rows(ConvertedFiles.tree(data.files), 0)), data.rows);
    }

    function test_folder_rows_carry_their_path() {
        const rows = ConvertedFiles.rows(ConvertedFiles.tree([file("/home/u/a/1.mp3", 1), file("/home/u/b/2.mp3", 1)]), 0);
        compare(rows[0].path, "/home/u/");
        compare(rows[1].path, "/home/u/a/");
        compare(rows[2].path, "/home/u/a/1.mp3");
    }
}
