import QtQuick
import QtTest
import "qrc:/qml_ui/desktop/Plugins/PluginsTexts.js" as Texts

// Manifest texts in the add-ons' rich-text dialogs stay text.
TestCase {
    name: "PluginsTexts"

    function test_manifestTextsAreEscaped_data() {
        return [
            { tag: "image", text: "<img src=\"http://127.0.0.1/x.png\">", escaped: "&lt;img src=&quot;http://127.0.0.1/x.png&quot;&gt;" },
            { tag: "bold and entity", text: "<b>A</b> &amp; B", escaped: "&lt;b&gt;A&lt;/b&gt; &amp;amp; B" },
            { tag: "link", text: "<a href='file:///etc/passwd'>x</a>", escaped: "&lt;a href=&#39;file:///etc/passwd&#39;&gt;x&lt;/a&gt;" },
            { tag: "plain", text: "Video grabber 1.2", escaped: "Video grabber 1.2" },
            { tag: "missing", text: undefined, escaped: "" },
        ];
    }

    function test_manifestTextsAreEscaped(data) {
        compare(Texts.escapeHtml(data.text), data.escaped);
    }

    function test_blocksHoldNoMarkupOfTheirInput() {
        const block = Texts.permissionsBlock(["Launch <i>Python</i> code"], ["<img src=x>"]);
        verify(block.indexOf("<b>Launch &lt;i&gt;Python&lt;/i&gt; code</b>:<br>&lt;img src=x&gt;") > 0, block);
        verify(block.indexOf("margin-left:20px") > 0);
        const list = Texts.componentsList(["python 3.10 or higher", "<img src=x>"], ["Python runtime", ""]);
        compare(list, "<br>python 3.10 or higher \u2014 Python runtime.<br>&lt;img src=x&gt; \u2014 .");
    }

    function test_updateResultText() {
        compare(Texts.updateResultText("Security check failed", true, "No updates found"), "Security check failed");
        compare(Texts.updateResultText("", true, "No updates found"), "No updates found");
        compare(Texts.updateResultText("", false, "No updates found"), "");
    }
}
