/*
 * Checks how tasks, responses and extension settings are read from JSON and written to it. The
 * same function name, omxJsonSerializeObject, serves both ways, chosen by whether it gets a stream
 * or a text. A failed read does not roll back: what was taken before the failure stays in the
 * record. The tests therefore compare the returned flag and the contents separately, and for tasks
 * also whether the text was complete. Contents are compared as one line from describeTask or as
 * the JSON the record writes again.
 */
#include <QtTest>

#include <sstream>

#include "messages/omxvltbhipchandshaketaskresponse.h"
#include "messages/omxvltbhipctask.h"
#include "messages/omxvltbhipcuistringstaskresponse.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {

// A failed write gives a text that is not JSON, so it cannot match an expected record and shows up
// in the failure message.
std::string bhRecordJson(const omxSerializable& record)
{
    std::ostringstream out;
    return omxJsonSerializeObject(record, out, 0) ? out.str() : std::string("(write failed)");
}

// One digit per flag in the caller's order, so a row can name six flags as 100001.
QString bhFlags(std::initializer_list<bool> flags)
{
    QString s;
    for (bool f : flags)
        s += f ? '1' : '0';
    return s;
}

// What a task holds, in one line: the common members, then its payload's.
QString describeTask(const omxVltBhIpcTask& t)
{
    // An untouched task gives "||req|0": no id, no type, a request by default and task type 0.
    QString s = QString::fromStdString(t.id + "|" + t.type) + "|" + (t.isRequest ? "req" : "ans") + "|"
        + QString::number(t.taskType());
    // Only the payload that belongs to the type is shown. Types without a case, such as ui_strings
    // or an unknown one, end after the number.
    switch (t.taskType()) {
    case omxVltBhIpcTask::Handshake: {
        const auto& h = t.handshake;
        s += "|" + bhFlags({h.response_add_crlf, h.response_send_data_len_as_string, h.uri_encoding_for_rcv,
                            h.uri_encoding_for_send, h.base64_encoding_for_rcv, h.base64_encoding_for_send})
            + "|" + QString::fromStdString(h.browser) + "|" + QString::number(h.api_version);
        break;
    }
    case omxVltBhIpcTask::CreateDownloads: {
        const auto& c = t.create_downloads;
        QStringList urls;
        // The cast makes an unset size of UINT64_MAX print as -1, as in a@-1.
        for (const auto& d : c.downloads.items)
            urls << QString::fromStdString(d->url) + "@" + QString::number(qint64(d->fileSize));
        s += "|" + urls.join(',') + "|" + bhFlags({c.catchedDownloads, c.waitResponse, c.ignoreSettings});
        break;
    }
    case omxVltBhIpcTask::Window: {
        const auto& w = *t.window.task;
        s += "|" + QString::number(w.windowHandle) + "|" + QString::number(w.action) + "|" + bhFlags({w.needWait});
        break;
    }
    case omxVltBhIpcTask::BrowserProxy: {
        const auto& p = t.browser_proxy;
        s += "|" + QString::number(p.type) + "|" + QString::fromStdString(p.protocol + "|" + p.addr) + "|"
            + QString::number(p.port);
        break;
    }
    case omxVltBhIpcTask::VideoSniffer:
        s += "|" + QString::fromStdString(t.video_sniffer.task.url + "|" + t.video_sniffer.task.name);
        break;
    case omxVltBhIpcTask::VltJsonTask:
        s += "|" + QString::fromStdString(t.json);
        break;
    case omxVltBhIpcTask::PostSettings:
        s += "|" + QString::fromStdString(bhRecordJson(t.post_settings));
        break;
    default:
        break;
    }
    return s;
}

// Members are written in alphabetical order, flags and numbers as text. The same string serves as
// expected output and as input, so a changed default has to be changed here too.
const char* const defaultSettingsJson =
    R"({"browser":{"menu":{"dlYtChannel":"1","dlall":"1","dllink":"1","dlpage":"0","dlselected":"1","dlvideo":"1"},)"
    R"("monitor":{"allowDownload":"1","catchExtensions":"","enable":"1","skipExtensions":"","skipIfKeyPressed":"0",)"
    R"("skipServers":"","skipServersEnabled":"0","skipSmallerThan":"0","video":{"enable":"0","enableSnifferDll":"0",)"
    R"("showButton":"1"}}},"locale":""})";

} // namespace

class TestBhMessages : public QObject
{
    Q_OBJECT
private slots:
    void readsTasks_data();
    void readsTasks();
    void writesResponses();
    void writesTheDefaultSettingsByteForByte();
    void readsSettings_data();
    void readsSettings();
    void comparesSettings();
};

void TestBhMessages::readsTasks_data()
{
    QTest::addColumn<QByteArray>("json");
    // The returned flag and completeness are independent: valid JSON need not be a task, and a
    // text cut short may still give one.
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("task");

    // Valid JSON, but a task needs its id and type.
    QTest::newRow("empty object") << QByteArray("{}") << false << true << "||req|0";
    QTest::newRow("not json") << QByteArray("hello") << false << false << "||req|0";
    QTest::newRow("an array") << QByteArray(R"([{"id":"1"}])") << false << true << "||req|0";
    // An id that is not text stops the reading, so the valid type after it is not taken either.
    QTest::newRow("numeric id") << QByteArray(R"({"id":1,"type":"ui_strings"})") << false << true << "||req|0";
    QTest::newRow("answer") << QByteArray(R"({"id":"4","type":"ui_strings","isRequest":false})") << true << true
                            << "4|ui_strings|ans|2";
    // The wrong kind of value does not fail an optional member; the default, a request, stays.
    QTest::newRow("isRequest as a string is ignored")
        << QByteArray(R"({"id":"4","type":"ui_strings","isRequest":"0"})") << true << true << "4|ui_strings|req|2";
    // Leading blanks are skipped and the first word alone picks the type, while the type text is
    // kept as sent. Firefox is the default when the payload names no browser.
    QTest::newRow("type with blanks and words")
        << QByteArray(R"({"id":"1","type":"  handshake more words","handshake":{"api_version":"2"}})") << true << true
        << "1|  handshake more words|req|1|000000|Firefox|2";
    // The match is case-sensitive. An unknown type gives 0 but is no read error, so the task can
    // still be answered by its id.
    QTest::newRow("type with a capital") << QByteArray(R"({"id":"1","type":"Handshake"})") << true << true
                                         << "1|Handshake|req|0";
    QTest::newRow("type of blanks") << QByteArray(R"({"id":"1","type":"   "})") << true << true << "1|   |req|0";
    // The version must be text. The read fails on the number 2, but the flags and browser taken
    // before it remain.
    QTest::newRow("handshake, numeric api_version")
        << QByteArray(R"({"id":"1","type":"handshake","handshake":{"response_add_crlf":"1","base64_encoding_for_send":"1",)"
                      R"("browser":"Chrome","api_version":2}})")
        << false << true << "1|handshake|req|1|100001|Chrome|0";
    // The expected 000100 has only uri_encoding_for_send set: " 1" counts despite its blank, while
    // true and "yes" leave their flags at the default.
    QTest::newRow("flags: true ignored, yes unchanged, 0 clears")
        << QByteArray(R"({"id":"1","type":"handshake","handshake":{"response_add_crlf":true,)"
                      R"("uri_encoding_for_rcv":"yes","uri_encoding_for_send":" 1","base64_encoding_for_rcv":"0",)"
                      R"("api_version":"3"}})")
        << true << true << "1|handshake|req|1|000100|Firefox|3";
    QTest::newRow("handshake payload a string")
        << QByteArray(R"({"id":"1","type":"handshake","handshake":"x"})") << false << true
        << "1|handshake|req|1|000000|Firefox|0";
    // The size given as text is read; the plain number 7 is ignored, so b keeps the unset size,
    // shown as -1. In 010 the middle flag is waitResponse.
    QTest::newRow("downloads array, sizes")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":[{"url":"a",)"
                      R"("fileSize":"1048576"},{"url":"b","fileSize":7}],"waitResponse":"1"}})")
        << true << true << "2|create_downloads|req|3|a@1048576,b@-1|010";
    // An empty list is a valid one; only a missing downloads member fails, as a later row shows.
    QTest::newRow("downloads empty array") << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":[]}})")
                                           << true << true << "2|create_downloads|req|3||000";
    // Besides an array, downloads may be an object whose item is a single download or, in the next
    // row, an array of them.
    QTest::newRow("downloads item object")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":{"item":{"url":"a"}}}})")
        << true << true << "2|create_downloads|req|3|a@-1|000";
    QTest::newRow("downloads item array")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":{"item":[{"url":"a"},{"url":"b"}]}}})")
        << true << true << "2|create_downloads|req|3|a@-1,b@-1|000";
    QTest::newRow("downloads object without item")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":{}}})") << true << true
        << "2|create_downloads|req|3||000";
    // The second download stops everything after it: c is not added and waitResponse stays 0,
    // though the text sets it to 1.
    QTest::newRow("download without url keeps the ones before")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":[{"url":"a"},{"suggestedName":"n"},)"
                      R"({"url":"c"}],"waitResponse":"1"}})")
        << false << true << "2|create_downloads|req|3|a@-1|000";
    QTest::newRow("downloads absent") << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{}})")
                                      << false << true << "2|create_downloads|req|3||000";
    QTest::newRow("create_downloads a string")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":"x"})") << false << true
        << "2|create_downloads|req|3||000";
    QTest::newRow("cut inside a url")
        << QByteArray(R"({"id":"2","type":"create_downloads","create_downloads":{"downloads":[{"url":"http://exa)")
        << true << false << "2|create_downloads|req|3|http://exa@-1|000";
    QTest::newRow("cut before the closing brace")
        << QByteArray(R"({"id":"3","type":"ui_strings")") << true << false << "3|ui_strings|req|2";
    // A member name that was cut off is dropped, so isRequest keeps its default.
    QTest::newRow("cut inside the next name") << QByteArray(R"({"id":"3","type":"ui_strings","isRe)") << true << false
                                              << "3|ui_strings|req|2";
    // The object itself is whole and is read; the text left after it makes the input incomplete.
    QTest::newRow("trailing text is not complete") << QByteArray(R"({"id":"3","type":"ui_strings"} x)") << true << false
                                                   << "3|ui_strings|req|2";
    // 1e999 is too large for a double. The parser gives up there, but id and type came earlier, so
    // the task is still good.
    QTest::newRow("1e999 ends the parse there")
        << QByteArray(R"({"id":"3","type":"ui_strings","n":1e999,"z":"1"})") << true << false << "3|ui_strings|req|2";
    // The same number placed before the type: the type is never reached, so the read fails with
    // only the id set.
    QTest::newRow("1e999 before type") << QByteArray(R"({"id":"3","n":1e999,"type":"ui_strings"})") << false << false
                                       << "3||req|0";
    // The handle is read by its prefix: 0x1F is 31. The action hide is shown as 1.
    QTest::newRow("window hex, hide") << QByteArray(R"({"id":"5","type":"window","window":{"windowHandle":"0x1F","action":"hide"}})")
                                      << true << true << "5|window|req|7|31|1|0";
    // A leading 0 means octal: 017 is 8 + 7 = 15. As with the type, only the first word of the
    // action counts, so "show x" is show, shown as 0.
    QTest::newRow("window octal 017") << QByteArray(R"({"id":"5","type":"window","window":{"windowHandle":"017","action":"show x","needWait":"1"}})")
                                      << true << true << "5|window|req|7|15|0|1";
    // The action is required. The handle read before it stays, and the 0 shown for the action is
    // its default, not a show that was sent.
    QTest::newRow("window without action") << QByteArray(R"({"id":"5","type":"window","window":{"windowHandle":"9"}})")
                                           << false << true << "5|window|req|7|9|0|0";
    QTest::newRow("browser proxy") << QByteArray(R"({"id":"6","type":"browser_proxy","browser_proxy":{"type":"1","protocol":"http","addr":"h","port":"8080"}})")
                                   << true << true << "6|browser_proxy|req|6|1|http|h|8080";
    // Each of the four members is needed; the three before the missing port are kept.
    QTest::newRow("browser proxy without port") << QByteArray(R"({"id":"6","type":"browser_proxy","browser_proxy":{"type":"1","protocol":"http","addr":"h"}})")
                                                << false << true << "6|browser_proxy|req|6|1|http|h|0";
    QTest::newRow("video sniffer needs name") << QByteArray(R"({"id":"8","type":"video_sniffer","video_sniffer":{"url":"u"}})")
                                              << false << true << "8|video_sniffer|req|8|u|";
    // The payload is a text that itself holds JSON. Its escaped quotes are decoded, but the inner
    // object is not parsed here.
    QTest::newRow("vlt_json_task") << QByteArray(R"({"id":"9","type":"vlt_json_task","json":"{\"a\":1}"})") << true << true
                                   << "9|vlt_json_task|req|12|{\"a\":1}";
    QTest::newRow("vlt_json_task without json") << QByteArray(R"({"id":"9","type":"vlt_json_task"})") << false << true
                                                << "9|vlt_json_task|req|12|";
}

void TestBhMessages::readsTasks()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(bool, complete);
    QFETCH(QString, task);
    omxVltBhIpcTask t;
    // Starts as the opposite of what is expected, so a call that never writes the flag fails the
    // next check.
    bool wasComplete = !complete;
    QCOMPARE(omxJsonSerializeObject(t, json.toStdString(), &wasComplete), read);
    QCOMPARE(wasComplete, complete);
    QCOMPARE(describeTask(t), task);
}

void TestBhMessages::writesResponses()
{
    omxVltBhIpcTask task;
    QVERIFY(omxJsonSerializeObject(task, std::string(R"({"id":"7","type":"window/x","isRequest":false})")));
    // The error response takes id and type from the task, and its isResponse from the task's
    // isRequest, here false. A slash is written with a backslash before it.
    QCOMPARE(makeErrorResponse(task, "unknown_task_type")->toJson(),
             std::string(R"({"error":"unknown_task_type","id":"7","isResponse":false,"result":"","type":"window\/x"})"));

    omxVltBhIpcHandshakeTaskResponse handshake;
    handshake.id = "1";
    handshake.type = "handshake";
    handshake.version = "6.0.0.0";
    // Here bt and yt are real JSON booleans, unlike the flags in the settings, which are the texts
    // 1 and 0.
    QCOMPARE(handshake.toJson(), std::string(R"({"bt":true,"error":"","id":"1","isResponse":true,"result":"",)"
                                             R"("type":"handshake","version":"6.0.0.0","yt":false})"));
    omxVltBhIpcHandshakeTaskResponse readBack;
    // The response is only meant to be written: reading back its own output returns false.
    QVERIFY(!omxJsonSerializeObject(readBack, handshake.toJson()));

    omxVltBhIpcUiStringsTaskResponse strings;
    strings.id = "2\x01";
    strings.dllink = strings.dlbyvlt = "Download with VLT";
    QCOMPARE(strings.toJson(),
             std::string(R"({"error":"","id":"2\u0001","isResponse":true,"result":"","strings":{"dlall":"",)"
                         R"("dlbyvlt":"Download with VLT","dllink":"Download with VLT","dlselected":"","dlvideo":""},"type":""})"));
}

void TestBhMessages::writesTheDefaultSettingsByteForByte()
{
    QCOMPARE(bhRecordJson(WebExtensionSettings()), std::string(defaultSettingsJson));
    WebExtensionSettings read;
    // Two values are moved off their defaults first, so the read has to overwrite them to end up
    // equal to a fresh record.
    read.locale = "x";
    read.browser.menu.dlpage = true;
    QVERIFY(omxJsonSerializeObject(read, std::string(defaultSettingsJson)));
    QVERIFY(read == WebExtensionSettings());
}

void TestBhMessages::readsSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    // What the settings write after the read, successful or not; for a failed read it shows which
    // members were taken before the stop.
    QTest::addColumn<QByteArray>("written");

    // Shared by two rows. Except for enableSnifferDll here and dlselected in the menu, the values
    // differ from the defaults, so a member that was not read shows up.
    const QByteArray video = R"("video":{"enable":"1","enableSnifferDll":"0","showButton":"0"})";
    const QByteArray menu = R"("menu":{"dllink":"0","dlall":"0","dlselected":"1","dlvideo":"0","dlpage":"1","dlYtChannel":"0"})";
    // The locale and the skip and catch members may be missing and keep their defaults. The output
    // is alphabetical whatever the order of the input.
    QTest::newRow("no locale, minimal monitor")
        << "{\"browser\":{" + menu + ",\"monitor\":{" + video + R"(,"enable":"0","allowDownload":"1"}}})" << true
        << QByteArray(R"({"browser":{"menu":{"dlYtChannel":"0","dlall":"0","dllink":"0","dlpage":"1","dlselected":"1","dlvideo":"0"},)"
                      R"("monitor":{"allowDownload":"1","catchExtensions":"","enable":"0","skipExtensions":"","skipIfKeyPressed":"0",)"
                      R"("skipServers":"","skipServersEnabled":"0","skipSmallerThan":"0","video":{"enable":"1","enableSnifferDll":"0",)"
                      R"("showButton":"0"}}},"locale":""})");
    // Booleans are not accepted where texts are wanted. The failure in the menu ends the whole
    // read, so neither the monitor's "0" nor the locale de is taken.
    QTest::newRow("menu of booleans keeps every default")
        << QByteArray(R"({"browser":{"menu":{"dllink":false,"dlall":false,"dlselected":false,"dlvideo":false,"dlpage":true,)"
                      R"("dlYtChannel":false},"monitor":{"enable":"0"}},"locale":"de"})")
        << false << QByteArray(defaultSettingsJson);
    // Members are read in the record's own order, not the text's: dlYtChannel is given as 0 but
    // comes after the missing dlpage, so it stays 1, while the four before it are 0.
    QTest::newRow("menu without dlpage stops there")
        << QByteArray(R"({"browser":{"menu":{"dllink":"0","dlall":"0","dlselected":"0","dlvideo":"0","dlYtChannel":"0"},)"
                      R"("monitor":{"enable":"0"}},"locale":"de"})")
        << false
        << QByteArray(R"({"browser":{"menu":{"dlYtChannel":"1","dlall":"0","dllink":"0","dlpage":"0","dlselected":"0","dlvideo":"0"},)"
                      R"("monitor":{"allowDownload":"1","catchExtensions":"","enable":"1","skipExtensions":"","skipIfKeyPressed":"0",)"
                      R"("skipServers":"","skipServersEnabled":"0","skipSmallerThan":"0","video":{"enable":"0","enableSnifferDll":"0",)"
                      R"("showButton":"1"}}},"locale":""})");
    // The tag matters: readsSettings looks for its first word to run a second check on this row.
    QTest::newRow("skipSmallerThan as text and number")
        << "{\"browser\":{" + menu + ",\"monitor\":{" + video
               + R"(,"enable":"1","allowDownload":"0","skipSmallerThan":"1048576","skipServers":"a.b/c"}},"locale":"fr"})"
        << true
        << QByteArray(R"({"browser":{"menu":{"dlYtChannel":"0","dlall":"0","dllink":"0","dlpage":"1","dlselected":"1","dlvideo":"0"},)"
                      R"("monitor":{"allowDownload":"0","catchExtensions":"","enable":"1","skipExtensions":"","skipIfKeyPressed":"0",)"
                      R"("skipServers":"a.b\/c","skipServersEnabled":"0","skipSmallerThan":"1048576","video":{"enable":"1",)"
                      R"("enableSnifferDll":"0","showButton":"0"}}},"locale":"fr"})");
    // The browser part is read first, so its failure keeps the locale from being taken.
    QTest::newRow("browser not an object") << QByteArray(R"({"browser":"x","locale":"de"})") << false
                                           << QByteArray(defaultSettingsJson);
}

void TestBhMessages::readsSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(QByteArray, written);
    WebExtensionSettings settings;
    QCOMPARE(omxJsonSerializeObject(settings, json.toStdString()), read);
    QCOMPARE(QByteArray::fromStdString(bhRecordJson(settings)), written);
    // A number where the text is wanted is ignored.
    if (QByteArray(QTest::currentDataTag()).startsWith("skipSmallerThan")) {
        WebExtensionSettings numeric;
        QByteArray asNumber = json;
        // Taking off the quotes turns the text into a plain number. The read still succeeds, as
        // the member is optional, and the limit stays at its default of 0.
        asNumber.replace("\"1048576\"", "1048576");
        QVERIFY(omxJsonSerializeObject(numeric, asNumber.toStdString()));
        QCOMPARE(numeric.browser.monitor.skipSmallerThan, 0u);
    }
}

// Each step changes one member at another depth and then copies a again, so a difference left from
// an earlier step cannot hide a member that the comparison skips.
void TestBhMessages::comparesSettings()
{
    const WebExtensionSettings a;
    WebExtensionSettings b;
    QVERIFY(a == b);
    b.browser.menu.dlvideo = false;
    QVERIFY(a != b);
    b = a;
    b.browser.monitor.video.showButton = false;
    QVERIFY(a != b);
    b = a;
    b.browser.monitor.skipServers = "x";
    QVERIFY(a != b);
    b = a;
    b.locale = "de";
    QVERIFY(a != b);
}

QTEST_MAIN(TestBhMessages)
#include "tst_bhmessages.moc"
