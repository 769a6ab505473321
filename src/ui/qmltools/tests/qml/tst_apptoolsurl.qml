import QtQuick
import QtTest
import org.veltrane.vlt 1.0

// The URL objects of App.tools, as the file pickers use them.
TestCase {
    name: "AppToolsUrl"

    function test_a_picked_file_gives_its_local_path() {
        verify(App.tools);
        compare(App.tools.url("file:///tmp/a%20b.txt").toLocalFile(), "/tmp/a b.txt");
    }
}
