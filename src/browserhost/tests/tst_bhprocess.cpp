/*
 * Drives the real host program through its standard input and output and compares its answers byte
 * for byte. The helpers at the top build request and answer JSON as text; a test wraps a request
 * in a length frame, sends it through HostProcess, and then either reads one frame at a time or
 * ends the host and checks the whole output. Since answers carry no timing, their order in the
 * output is part of what is tested. The two display tests also start a private X server and hand
 * its name to the host.
 */
#include <QtTest>
#include "processsignal.h"

#include "bhhostprocess.h"
#include "bhxvfb.h"

#include <csignal>

#include "appversion.h"
#include "testrequiredtools.h"

namespace {

// Gives all six framing options the same value, "0" or "1". Each option is written with a trailing
// comma, which stays valid JSON because api_version always follows as the last member.
QByteArray handshakeJson(const QByteArray& id, const QByteArray& option, const QByteArray& apiVersion)
{
    QByteArray options;
    for (const char* name : {"response_add_crlf", "response_send_data_len_as_string", "uri_encoding_for_rcv",
                             "uri_encoding_for_send", "base64_encoding_for_rcv", "base64_encoding_for_send"})
        options += QByteArray("\"") + name + "\":\"" + option + "\",";
    return R"({"id":")" + id + R"(","type":"handshake","handshake":{)" + options + R"("api_version":")" + apiVersion
        + "\"}}";
}

// The comparison is on bytes, so the order of the keys counts as much as their values. The version
// comes from appVersionString(), so the text follows the build and needs no edit when the version
// changes.
QByteArray handshakeAnswer(const QByteArray& id)
{
    return R"({"bt":true,"error":"","id":")" + id + R"(","isResponse":true,"result":"","type":"handshake","version":")"
        + appVersionString().toUtf8() + R"(","yt":false})";
}

// The fields go in as raw JSON members without their outer braces; the two braces at the end close
// the inner object and then the message. Values are not escaped here, so the caller has to pass
// valid JSON text.
QByteArray tabNotification(const QByteArray& id, const QByteArray& fields)
{
    return R"({"id":")" + id + R"(","type":"network_request_notification","network_request_notification":{)" + fields
        + "}}";
}

QByteArray sniffCall(const QByteArray& id, const QByteArray& name, const QByteArray& page)
{
    return R"({"id":")" + id + R"(","type":"video_sniffer","video_sniffer":{"name":")" + name + R"(","webPageUrl":")"
        + page + "\"}}";
}

// The error goes into the outer object, while the result goes into the nested videoSniffer object.
// The outer result and both inner error fields stay empty even when the call fails.
QByteArray sniffAnswer(const QByteArray& id, const QByteArray& error, const QByteArray& result)
{
    return R"({"error":")" + error + R"(","id":")" + id
        + R"(","isResponse":true,"result":"","type":"video_sniffer","videoSniffer":{"error":"","error2":"","result":")"
        + result + "\"}}";
}

// What the host pushes when the Insert key changes.
QByteArray keyPushJson(bool pressed)
{
    // The id is empty because a push answers no request; that is what tells it apart from an
    // answer to a key_state task, which repeats the id of the task.
    return QByteArray(R"({"error":"","id":"","isResponse":true,"keyCode":45,"pressed":)") + (pressed ? "true" : "false")
        + R"(,"result":"","type":"key_state"})";
}

} // namespace

// Each test starts a host of its own, so framing switched on by one handshake or a key held down
// cannot leak into the next test.
class TestBhProcess : public QObject
{
    Q_OBJECT
private slots:
    void answersTheHandshake();
    void switchesFramingAfterTheHandshake();
    void answersAnEmptyObjectExactly();
    void shutdownTaskEndsWithoutAnswer();
    void closedInputEndsAtOnce();
    void sigtermWhileBlockedInARead();
    void answersMalformedInputInOrder();
    void stopsAtABadLength_data();
    void stopsAtABadLength();
    void invalidBase64OnceSwitchedOn();
    void sniffsMediaOfTabs();
    void pushesTheInsertKeyOfTheXDisplay();
    void survivesTheLossOfItsDisplay();
};

void TestBhProcess::answersTheHandshake()
{
    HostProcess host;
    QVERIFY(host.started());
    host.send(bhBinaryFrame(handshakeJson("1", "0", "3")));
    QCOMPARE(host.readFrame(), handshakeAnswer("1"));
    QVERIFY(host.finish());
    // The only answer was already taken by readFrame, so anything left here would be an extra
    // frame or stray text on standard output.
    QCOMPARE(host.output, QByteArray());
}

// Sending options apply to the handshake's own answer; receiving ones from
// the second message after it.
void TestBhProcess::switchesFramingAfterTheHandshake()
{
    HostProcess host;
    QVERIFY(host.started());
    host.send(bhBinaryFrame(handshakeJson("1", "1", "3")));
    // The decimal length counts the base64 text, not the JSON inside it and not the line end after
    // it. For example {} becomes e30= and is framed as "4 e30=" followed by CR and LF.
    const auto framed = [](const QByteArray& json) {
        const QByteArray b64 = json.toBase64();
        return QByteArray::number(b64.size()) + ' ' + b64 + "\r\n";
    };
    const QByteArray first = framed(handshakeAnswer("1"));
    // This answer has a decimal length in front, so the test reads an exact number of bytes
    // instead of a binary frame.
    QCOMPARE(host.readBytes(first.size()), first);

    // This is the first message after the handshake and still goes out as plain JSON; base64
    // starts with the one after it.
    host.send(bhBinaryFrame(R"({"id":"2","type":"none"})"));
    host.send(bhBinaryFrame(QByteArray(R"({"id":"3","type":"window"})").toBase64()));
    // Every option "0" again: plain answers from this handshake's own on.
    host.send(bhBinaryFrame(handshakeJson("4", "0", "3").toBase64()));
    // The same delay applies when switching back: message 5 must still be base64, and message 6 is
    // the first plain one.
    host.send(bhBinaryFrame(QByteArray(R"({"id":"5","type":"x"})").toBase64()));
    host.send(bhBinaryFrame(R"({"id":"6","type":"x"})"));
    QVERIFY(host.finish());
    // Answers 2 and 3 use the options of the first handshake. Answer 4 is already binary again, as
    // the second handshake governs its own answer.
    QCOMPARE(host.output, framed(hostAnswer("unknown_task_type", "2", "none"))
                              + framed(hostAnswer("unknown_task_type", "3", "window")) + bhBinaryFrame(handshakeAnswer("4"))
                              + bhBinaryFrame(hostAnswer("unknown_task_type", "5", "x"))
                              + bhBinaryFrame(hostAnswer("unknown_task_type", "6", "x")));
}

void TestBhProcess::answersAnEmptyObjectExactly()
{
    HostProcess host;
    QVERIFY(host.started());
    host.send(bhBinaryFrame("{}"));
    QVERIFY(host.finish());
    // The answer is spelled out here instead of built with hostAnswer, which fixes the key order
    // and the empty id and type. Other tests expect the same bytes from hostAnswer with only an
    // error given.
    QCOMPARE(host.output,
             bhBinaryFrame(R"({"error":"unknown_task_type","id":"","isResponse":true,"result":"","type":""})"));
}

void TestBhProcess::shutdownTaskEndsWithoutAnswer()
{
    HostProcess host;
    QVERIFY(host.started());
    host.send(bhBinaryFrame(R"({"id":"9","type":"shutdown"})"));
    // Standard input stays open: the task alone ends the host.
    QVERIFY(host.waitExit());
    QCOMPARE(host.output, QByteArray());
}

void TestBhProcess::closedInputEndsAtOnce()
{
    HostProcess host;
    QVERIFY(host.started());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(host.finish());
    // The limit is far above what a prompt exit needs, but catches a host that only ends after
    // some long timeout.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(host.output, QByteArray());
}

void TestBhProcess::sigtermWhileBlockedInARead()
{
    HostProcess host;
    QVERIFY(host.started());
    // Half a length: the reader blocks inside it.
    host.send(bhBinaryFrame("{}") + QByteArray::fromHex("0500"));
    // Waiting for this answer first shows that the host is up and has handled the complete frame.
    // A signal sent earlier could arrive during startup and would not test the blocked read.
    QCOMPARE(host.readFrame(), hostAnswer("unknown_task_type"));
    QElapsedTimer timer;
    timer.start();
    signalChild(host.process, SIGTERM);
    QVERIFY(host.waitExit());
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(host.output, QByteArray());
}

void TestBhProcess::answersMalformedInputInOrder()
{
    // Pairs one message with the exact answer it must get. The host answers in order, so the
    // position in the list is the only link between the two; many of these answers carry no id.
    struct Case
    {
        QByteArray message;
        QByteArray answer;
    };
    // These two ids probe the size limit of an answer, which repeats the id. The one of 921600
    // bytes must come back whole. The one of 2 MiB is replaced by message_too_large with an empty
    // id, so that answer stays small.
    const QByteArray bigId(900 * 1024, 'i');
    const QByteArray hugeId(2 * 1024 * 1024, 'h');
    const QList<Case> cases = {
        {"", hostAnswer("unknown_task_type")},
        {"{\"id\":\"u\",\"type\":\"\xff\xfe\"}", hostAnswer("unknown_task_type", "u", "\xef\xbf\xbd\xef\xbf\xbd")},
        {"\xc3\x28 not json", hostAnswer("unknown_task_type")},
        {"not json", hostAnswer("unknown_task_type")},
        {"[{\"id\":\"1\",\"type\":\"ui_strings\"}]", hostAnswer("unknown_task_type")},
        {R"({"id":1,"type":"handshake"})", hostAnswer("unknown_task_type")},
        {R"({"id":"t","type":7})", hostAnswer("unknown_task_type", "t")},
        {QByteArray(100000, '['), hostAnswer("unknown_task_type")},
        {QByteArray(R"({"id":"deep","type":"x","a":)") + QByteArray("{\"a\":").repeated(100000),
         hostAnswer("unknown_task_type", "deep", "x")},
        {R"({"id":"e","type":"window","n":1e999,"window":{"windowHandle":"1","action":"show"}})",
         hostAnswer("unknown_task_type", "e", "window")},
        {R"({"id":")" + bigId + R"(","type":"window"})", hostAnswer("unknown_task_type", bigId, "window")},
        {R"({"id":")" + hugeId + R"(","type":"window"})", hostAnswer("message_too_large")},
        {R"({"id":"b","type":"   "})", hostAnswer("unknown_task_type", "b", "   ")},
        {R"({"id":"w","type":"  handshake  two words","handshake":{"api_version":"1"}})",
         R"({"bt":true,"error":"","id":"w","isResponse":true,"result":"","type":"  handshake  two words","version":")"
             + appVersionString().toUtf8() + R"(","yt":false})"},
        {R"({"id":"k","type":"bogus"})", hostAnswer("unknown_task_type", "k", "bogus")},
        {R"({"id":"c","type":"create_downloads","create_downloads":{"downloads":[{"url":"http://exa)",
         hostAnswer("invalid arguments", "c", "create_downloads")},
        {R"({"id":"p","type":"post_settings","post_settings":{"browser":{"menu":{"dllink":true,"dlall":true,)"
         R"("dlselected":true,"dlvideo":true,"dlpage":false,"dlYtChannel":true},"monitor":{"video":{"enable":"0",)"
         R"("enableSnifferDll":"0","showButton":"1"},"enable":"1","allowDownload":"1"}},"locale":""}})",
         hostAnswer("invalid arguments", "p", "post_settings")},
        {R"({"id":"v","type":"video_sniffer","video_sniffer":{"url":"u"}})",
         hostAnswer("invalid arguments", "v", "video_sniffer")},
        // Whole tasks of those kinds pass the check; no vlt beside this host.
        {R"({"id":"d","type":"create_downloads","create_downloads":{"downloads":[{"url":"http://example.org/a"}]}})",
         hostAnswer("app_not_installed", "d", "create_downloads")},
        {R"({"id":"q","type":"ui_strings","isRequest":false})",
         R"({"error":"","id":"q","isResponse":false,"result":"","strings":{"dlall":"Download all with VLT",)"
         R"("dlbyvlt":"Download with VLT","dllink":"Download with VLT","dlselected":"Download selected with VLT",)"
         R"("dlvideo":"Download video with VLT"},"type":"ui_strings"})"},
    };
    HostProcess host;
    QVERIFY(host.started());
    QByteArray input;
    // All messages go out in one piece, so the host also has to find the frame borders itself and
    // must stay in step after each malformed message.
    for (const Case& c : cases)
        input += bhBinaryFrame(c.message);
    host.send(input);
    QVERIFY(host.finish(30000));
    QList<QByteArray> frames;
    // The output has to split into whole frames with nothing left over; a stray line printed to
    // standard output would break the stream for the reader.
    QVERIFY2(splitFrames(host.output, frames), "stdout holds something that is not a frame");
    // The count is checked before the loop because QCOMPARE leaves the test on a mismatch, so the
    // index below cannot run past the end of frames.
    QCOMPARE(frames.size(), cases.size());
    // The text shown on failure is cut to 200 bytes, since the answer with the big id is over 900
    // KiB long.
    for (int i = 0; i < cases.size(); ++i)
        QVERIFY2(frames[i] == cases[i].answer, qPrintable(QString("message %1: %2").arg(i).arg(QString::fromUtf8(frames[i].left(200)))));
}

void TestBhProcess::stopsAtABadLength_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // Each row starts with a good message, to show that the host answers normally until it reaches
    // the bad length.
    const QByteArray ok = bhBinaryFrame("{}");
    // The four bytes read as 0x01000001, which is 16777217 and so one more than 16 MiB. The good
    // frame behind it must stay unanswered.
    QTest::newRow("binary over 16 MiB") << QStringList{} << ok + QByteArray::fromHex("01000001") + ok;
    QTest::newRow("binary 4 GiB") << QStringList{} << ok + QByteArray::fromHex("ffffffff") + ok;
    // With this switch lengths are decimal text followed by a space. "2 {}" is a whole message,
    // and the next length starts right behind it, here with -2.
    QTest::newRow("decimal negative") << QStringList{"--buggybrowser"} << QByteArray("2 {}-2 {}");
    QTest::newRow("decimal over 16 MiB") << QStringList{"--buggybrowser"} << QByteArray("2 {}16777217 {}");
    // The length field itself is too long here: 33 digits stand before the space.
    QTest::newRow("decimal field of 33 bytes") << QStringList{"--buggybrowser"} << "2 {}" + QByteArray(33, '1') + " {}";
    // The browser's own arguments are ignored: the switch must match exactly.
    QTest::newRow("switch differs in case") << QStringList{"chrome-extension://abc/", "--BuggyBrowser"}
                                            << ok + QByteArray::fromHex("01000001");
}

// One answer for the bad length, nothing read after it, exit 0.
void TestBhProcess::stopsAtABadLength()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    HostProcess host(arguments);
    QVERIFY(host.started());
    host.send(input);
    // Input stays open: the bad length alone ends reading.
    QVERIFY(host.waitExit());
    // The expected bytes are the same for every row. Answers keep the binary frame even where the
    // switch makes the input lengths decimal, as no handshake has changed the sending options.
    QCOMPARE(host.output, bhBinaryFrame(hostAnswer("unknown_task_type")) + bhBinaryFrame(hostAnswer("invalid_message_length")));
}

void TestBhProcess::invalidBase64OnceSwitchedOn()
{
    HostProcess host;
    QVERIFY(host.started());
    QByteArray handshake = handshakeJson("1", "0", "3");
    // Only the receiving side changes to base64. The sending options stay "0", so every answer
    // below can be compared as a plain binary frame.
    handshake.replace(R"("base64_encoding_for_rcv":"0")", R"("base64_encoding_for_rcv":"1")");
    host.send(bhBinaryFrame(handshake));
    // The message right after the handshake is still read as plain JSON.
    host.send(bhBinaryFrame(R"({"id":"plain","type":"x"})"));
    // The padding sign in the middle makes this invalid base64. It is answered like unreadable
    // JSON, with empty id and type, and the following message must still be decoded.
    host.send(bhBinaryFrame("aGVsb=8="));
    host.send(bhBinaryFrame(QByteArray(R"({"id":"b64","type":"x"})").toBase64()));
    QVERIFY(host.finish());
    QCOMPARE(host.output, bhBinaryFrame(handshakeAnswer("1")) + bhBinaryFrame(hostAnswer("unknown_task_type", "plain", "x"))
                              + bhBinaryFrame(hostAnswer("unknown_task_type"))
                              + bhBinaryFrame(hostAnswer("unknown_task_type", "b64", "x")));
}

void TestBhProcess::sniffsMediaOfTabs()
{
    HostProcess host;
    QVERIFY(host.started());
    const QByteArray type = "network_request_notification";
    const QByteArray stateType = "browser_download_state_report";
    // Holds messages with their answers, and the order matters. Message 1 ties the address to the
    // page and message 2 reports a video/mp4 response for it. Only then can call 4 find media for
    // that page and return 1, while call 5 asks for a page without any and gets 0.
    const QList<std::pair<QByteArray, QByteArray>> exchange = {
        {tabNotification("1", R"("type":"new","url":"http://cdn/v","srcTabUrl":"http://site/watch")"),
         hostAnswer("", "1", type)},
        {tabNotification("2", R"("type":"response","url":"http://cdn/v","requestId":"77",)"
                              R"("requestHeaders":"GET /v HTTP/1.1\r\n\r\n",)"
                              R"("responseHeaders":"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n")"),
         hostAnswer("", "2", type)},
        // Without an earlier "new", an id beyond int, an answer of the extension.
        {R"({"id":"3","type":"network_request_notification","isRequest":false,"network_request_notification":)"
         R"({"type":"response","url":"http://cdn/w","requestId":"99999999999","responseHeaders":"HTTP/1.1 200 OK\r\n"}})",
         R"({"error":"","id":"3","isResponse":false,"result":"","type":"network_request_notification"})"},
        {sniffCall("4", "IsVideoFlash", "http://site/watch"), sniffAnswer("4", "", "1")},
        {sniffCall("5", "IsVideoFlash", "http://site/other"), sniffAnswer("5", "", "0")},
        {sniffCall("6", "NoSuchProcedure", "http://site/watch"), sniffAnswer("6", "failure", "")},
        {R"({"id":"7","type":"browser_download_state_report","browser_download_state_report":)"
         R"({"url":"http://f/a.zip","state":"created"}})",
         hostAnswer("", "7", stateType)},
        {R"({"id":"8","type":"browser_download_state_report","isRequest":false,"browser_download_state_report":)"
         R"({"url":"http://f/a.zip","state":"complete"}})",
         R"({"error":"","id":"8","isResponse":false,"result":"","type":"browser_download_state_report"})"},
    };
    QByteArray input;
    for (const auto& [message, answer] : exchange)
        input += bhBinaryFrame(message);
    host.send(input);
    QVERIFY(host.finish());
    QList<QByteArray> frames;
    QVERIFY(splitFrames(host.output, frames));
    QCOMPARE(frames.size(), exchange.size());
    // Unlike a lookup by id, comparing by position also catches answers that come out in the wrong
    // order.
    for (int i = 0; i < exchange.size(); ++i)
        QCOMPARE(frames[i], exchange[i].second);
}

void TestBhProcess::pushesTheInsertKeyOfTheXDisplay()
{
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    BhXvfb xvfb;
    TEST_REQUIRE(testMissing(xvfb.display.isEmpty(), "Xvfb did not start"));
    HostProcess host({}, xvfb.display);
    QVERIFY(host.started());
    host.send(bhBinaryFrame(R"({"id":"ks","type":"key_state"})"));
    // This answer fixes the starting state as released. The pushes that follow therefore stem from
    // the key presses made below.
    QCOMPARE(host.readFrame(),
             QByteArray(R"({"error":"","id":"ks","isResponse":true,"keyCode":45,"pressed":false,"result":"","type":"key_state"})"));
    QVERIFY(xvfb.xdotool("keydown"));
    QCOMPARE(host.readFrame(), keyPushJson(true));
    QVERIFY(xvfb.xdotool("keyup"));
    QCOMPARE(host.readFrame(), keyPushJson(false));
    QVERIFY(host.finish());
    // No further frame may be left: one change of the key gives one push, not one for each poll.
    QCOMPARE(host.output, QByteArray());
}

// The X server goes while the key is held; the host serves on, the key released.
void TestBhProcess::survivesTheLossOfItsDisplay()
{
    BhXvfb xvfb;
    TEST_REQUIRE(testMissing(xvfb.display.isEmpty(), "Xvfb did not start"));
    // The test is still useful without xdotool. It then skips the held key but checks that the
    // host outlives its display.
    const bool canPress = !QStandardPaths::findExecutable("xdotool").isEmpty();
    HostProcess host({}, xvfb.display);
    QVERIFY(host.started());
    // Returns whatever frame comes next, so a push still waiting would be taken for the answer.
    // Call it only when all expected pushes have been read.
    const auto keyState = [&host](const QByteArray& id) {
        host.send(bhBinaryFrame(R"({"id":")" + id + R"(","type":"key_state"})"));
        return host.readFrame();
    };
    const auto answer = [](const QByteArray& id, bool pressed) {
        return R"({"error":"","id":")" + id + R"(","isResponse":true,"keyCode":45,"pressed":)"
            + (pressed ? "true" : "false") + R"(,"result":"","type":"key_state"})";
    };
    QCOMPARE(keyState("1"), answer("1", false));
    if (canPress) {
        QVERIFY(xvfb.xdotool("keydown"));
        QCOMPARE(host.readFrame(), keyPushJson(true));
    }
    xvfb.stop(true);
    if (canPress) {
        // The held key reads released once the loss is seen.
        QCOMPARE(host.readFrame(), keyPushJson(false));
    } else {
        // Several of the watcher's 50 ms polls.
        QTest::qWait(500);
    }
    QCOMPARE(host.process.state(), QProcess::Running);
    // With no display left, a key_state task must still be answered, and as released.
    QCOMPARE(keyState("2"), answer("2", false));
    host.send(bhBinaryFrame(R"({"id":"3","type":"bogus"})"));
    QCOMPARE(host.readFrame(), hostAnswer("unknown_task_type", "3", "bogus"));
    QVERIFY(host.finish());
    QCOMPARE(host.output, QByteArray());
    // Xlib's default handler prints a message with these words and then ends the process. Finding
    // it would mean that the lost connection had reached that handler.
    QVERIFY2(!host.process.readAllStandardError().contains("X connection"), "Xlib's I/O error handler ran");
}

QTEST_MAIN(TestBhProcess)
#include "tst_bhprocess.moc"
