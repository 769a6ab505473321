/*
 * Tests the classes that follow a browser's network requests and decide which media belong to
 * which page, all in one process and without a browser. Requests enter through the network
 * collector, whose events feed the media collector; the tests then ask for the media of a tab.
 * Task processors are called directly, and their answers are collected as JSON text. Time comes
 * from a clock that the tests move by hand, so ages of hours are checked at once and to the
 * second.
 */
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "messages/omxvltbhipcvideosniffertaskresponse.h"
#include "qt/misc/omxconsumesvaevents.h"
#include "requests/browsertabsrequeststracker.h"
#include "requests/mediarequestsanalyzer.h"
#include "requests/mediarequestscollector.h"
#include "requests/networkrequestscollector.h"
#include "requests/networkrequestscollectorevent.h"
#include "tasks/omxvltbhipcdownloadstatereporttaskprocessor.h"
#include "tasks/omxvltbhipcnetworkrequestnotificationtaskprocessor.h"
#include "tasks/omxvltbhipcvideosniffertaskprocessor.h"

namespace {

// A clock the test moves by hand.
struct TrTestClock
{
    // Shared, so that every clock handed out earlier sees the time when a test changes it.
    std::shared_ptr<time_t> now = std::make_shared<time_t>(1000000);
    RequestsClock clock() const
    {
        // Captures the shared pointer by value, which keeps the time alive for as long as any
        // collector holds the function, even after this struct is gone.
        return [n = now] { return *n; };
    }
};

std::shared_ptr<omxVltBhIpcTask> trTask(const std::string& type, const std::string& id = "1")
{
    auto task = std::make_shared<omxVltBhIpcTask>();
    task->id = id;
    task->type = type;
    return task;
}

// The answers a processor gave, as JSON texts.
struct TrReplies
{
    QStringList texts;
    // The returned function captures this, so the TrReplies object must stay in place and outlive
    // every use of the callback.
    TaskReplyCallback callback()
    {
        return [this](std::shared_ptr<omxVltBhIpcTask>, std::shared_ptr<omxVltBhIpcTaskResponse> r) {
            // A missing response is recorded as text too, so it shows up in the comparison instead
            // of being dereferenced.
            texts << (r ? QString::fromStdString(r->toJson()) : QString("(null)"));
        };
    }
};

// The isResponse field mirrors the isRequest flag of the task: a task sent with isRequest false is
// acknowledged with isResponse false.
QString trAck(const std::string& id, const std::string& type, bool isResponse = true)
{
    return QString::fromStdString(R"({"error":"","id":")" + id + R"(","isResponse":)" + (isResponse ? "true" : "false")
                                  + R"(,"result":"","type":")" + type + "\"}");
}

// The network side and the media store as the host wires them.
struct TrMediaHost
{
    // The order of these members matters, because they are initialized from top to bottom: network
    // takes its clock from the first one, and media listens to network.
    TrTestClock clock;
    std::shared_ptr<NetworkRequestsCollector> network = std::make_shared<NetworkRequestsCollector>(clock.clock());
    std::shared_ptr<MediaRequestsCollector> media = std::make_shared<MediaRequestsCollector>(network);

    void add(const std::string& url, const std::string& tab, const std::string& responseHead,
             const std::string& requestHead = "")
    {
        // Every request uses the same id, 7. That works because a request is kept under its id
        // only while its event runs. The last value, 0, is the time; the age tests expect the
        // hand-moved clock to count instead.
        network->addRequest(7, NetworkRequestRecord{url, requestHead, responseHead, tab, 0});
    }
    // Keeps the order in which the collector returns the media, so comparisons with a list check
    // the order as well as the content.
    QStringList found(const std::string& tab)
    {
        QStringList urls;
        for (const MediaRequest& r : media->findMediaRequests(tab))
            urls << QString::fromStdString(r.url);
        return urls;
    }
};

const std::string trOk(const std::string& contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n\r\n";
}

// Reads the stored request from inside its event, from another thread too:
// the raise must hold no lock of the collector.
class TrReadingConsumer : public omxConsumesVaEvents
{
public:
    explicit TrReadingConsumer(NetworkRequestsCollector* collector) : m_collector(collector) {}
    void onEvent(omxRaisesVaEvents*, const omxVaEvent* event) override
    {
        // A listener receives the general event type, so anything that is not a collector event is
        // passed over.
        const auto* collected = dynamic_cast<const NetworkRequestsCollectorEvent*>(event);
        if (!collected)
            return;
        // The read runs on a second thread because a recursive lock would let the raising thread
        // in again and hide the problem. The id is copied into the lambda, so the other thread
        // does not touch the event.
        auto read = std::async(std::launch::async, [this, id = collected->requestId] { return m_collector->request(id); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            seen << "(blocked)";
            read.wait();
            return;
        }
        const NetworkRequestRecord r = read.get();
        seen << QString::number(collected->requestId) + ":" + QString::fromStdString(r.url + "@" + r.tabUrl);
    }
    QStringList seen;

private:
    // Not owned: the collector has to outlive this consumer, which the tests ensure by creating it
    // first.
    NetworkRequestsCollector* m_collector;
};

} // namespace

class TestBhTabRequests : public QObject
{
    Q_OBJECT
private slots:
    void tracksTabsOfRequests();
    void purgesOldRegistrationsAboveThirty();
    void collectorHoldsRequestsOnlyDuringTheirEvent();
    void notificationsPairResponsesWithTabs();
    void classifiesResponses_data();
    void classifiesResponses();
    void reloadedPageMarksItsMediaStale();
    void prefersTheEarliestPlaylist();
    void dropsMediaOlderThanTwoHours();
    void videoSnifferAnswersByPage();
    void countsBrowserDownloads();
};

void TestBhTabRequests::tracksTabsOfRequests()
{
    TrTestClock clock;
    BrowserTabsRequestsTracker tracker(clock.clock());
    tracker.addRequest("http://v/1", "tab A");
    *clock.now += 5;
    tracker.addRequest("http://v/1", "tab B");
    tracker.addRequest("http://v/2", "tab C");
    // Registrations of one address are handed out oldest first, each with its own time. The first
    // was made at 1000000 and the second five seconds later.
    QCOMPARE(tracker.takeTabUrl("http://v/1"), std::make_pair(std::string("tab A"), time_t(1000000)));
    QCOMPARE(tracker.takeTabUrl("http://v/1"), std::make_pair(std::string("tab B"), time_t(1000005)));
    // Taking removes the entry, so a third call finds nothing and returns an empty tab with time
    // 0.
    QCOMPARE(tracker.takeTabUrl("http://v/1"), std::make_pair(std::string(), time_t(0)));
    QCOMPARE(tracker.takeTabUrl("http://v/2").first, std::string("tab C"));
    // Addresses whose last registration was taken must not linger as empty entries in the count.
    QCOMPARE(tracker.size(), size_t(0));
}

void TestBhTabRequests::purgesOldRegistrationsAboveThirty()
{
    TrTestClock clock;
    BrowserTabsRequestsTracker tracker(clock.clock());
    tracker.addRequest("http://old/", "tab old");
    *clock.now += 180;
    // The loop starts at 1 and so adds 29 entries, which together with the old one makes 30.
    for (int i = 1; i < 30; ++i)
        tracker.addRequest("http://r/" + std::to_string(i), "tab");
    // 30 held, one of them 180 s old: not purged.
    tracker.addRequest("http://r/30", "tab");
    // The count is tested before the insert, and 30 is not above the limit. The old entry
    // therefore stays and the total becomes 31.
    QCOMPARE(tracker.size(), size_t(31));
    // 31 held: the old one goes before the insert.
    tracker.addRequest("http://r/31", "tab");
    // Now 31 are held, so the entry that is 180 s old is dropped and the new one added: 31 - 1 + 1
    // leaves the size as it was.
    QCOMPARE(tracker.size(), size_t(31));
    QCOMPARE(tracker.takeTabUrl("http://old/").first, std::string());
    QCOMPARE(tracker.takeTabUrl("http://r/1").first, std::string("tab"));

    // 179 s is young enough.
    *clock.now += 179;
    tracker.addRequest("http://r/32", "tab");
    QCOMPARE(tracker.size(), size_t(31));

    // A flood that never gets responses stays cheap and is purged once old.
    for (int i = 0; i < 200000; ++i)
        tracker.addRequest("http://flood/" + std::to_string(i % 1000), "tab");
    *clock.now += 180;
    tracker.addRequest("http://last/", "tab");
    // Everything held is at least 180 s old by now, so the purge before this insert leaves only
    // the new entry.
    QCOMPARE(tracker.size(), size_t(1));
    QCOMPARE(tracker.takeTabUrl("http://last/").first, std::string("tab"));
}

void TestBhTabRequests::collectorHoldsRequestsOnlyDuringTheirEvent()
{
    TrTestClock clock;
    NetworkRequestsCollector collector(clock.clock());
    TrReadingConsumer consumer(&collector);
    collector.addListener(&consumer);
    collector.addRequest(3, NetworkRequestRecord{"http://v/a.mp4", "", "", "tab", 0});
    // Uses the id of the request before it. The second event must show the second address, not
    // what was stored under 3 earlier.
    collector.addRequest(3, NetworkRequestRecord{"http://v/b.mp4", "", "", "tab 2", 0});
    collector.removeListener(&consumer);
    QCOMPARE(consumer.seen, QStringList({"3:http://v/a.mp4@tab", "3:http://v/b.mp4@tab 2"}));
    // Once the event is over, the id leads to an empty record with time 0 and not to an error.
    const NetworkRequestRecord after = collector.request(3);
    QVERIFY(after.url.empty());
    QCOMPARE(after.time, time_t(0));
}

void TestBhTabRequests::notificationsPairResponsesWithTabs()
{
    TrMediaHost host;
    auto tracker = std::make_shared<BrowserTabsRequestsTracker>(host.clock.clock());
    TrReadingConsumer consumer(host.network.get());
    host.network->addListener(&consumer);
    omxVltBhIpcNetworkRequestNotificationTaskProcessor processor(nullptr, host.network, tracker);
    TrReplies replies;
    // Builds the task id from the request id, so each expected answer below can be traced to its
    // call. Every notification carries a video/mp4 head, even the types that are not responses, so
    // only the type decides what is stored.
    const auto notify = [&](const std::string& type, const std::string& url, const std::string& tab,
                            const std::string& requestId, bool isRequest = true) {
        auto task = trTask("network_request_notification", "n" + requestId);
        task->isRequest = isRequest;
        auto& n = task->network_request_notification;
        n.type = type;
        n.url = url;
        n.srcTabUrl = tab;
        n.requestId = requestId;
        n.responseHeaders = trOk("video/mp4");
        processor.process(task, replies.callback());
    };
    // Two tabs ask for the same address before any response arrives. The responses are matched in
    // that order: 11 goes to the first tab and 12 to the second.
    notify("new", "http://v/x.mp4", "http://tab/1", "");
    notify("new", "http://v/x.mp4", "http://tab/2", "");
    notify("response", "http://v/x.mp4", "", "11");
    // The id is read like a C number: the leading space is skipped and reading stops at the
    // letter, which gives 12.
    notify("response", "http://v/x.mp4", "", " 12z");
    // Without an earlier "new", and with an id beyond int: empty tab, id 0.
    notify("response", "http://v/x.mp4", "", "99999999999");
    // This type and the unknown one after it are acknowledged, but neither raises an event.
    notify("activity", "http://v/x.mp4", "", "");
    notify("bogus", "http://v/x.mp4", "", "", false);
    host.network->removeListener(&consumer);

    // The third response found no registration left, as the two before it used them up. It still
    // raises an event, with an empty tab.
    QCOMPARE(consumer.seen, QStringList({"11:http://v/x.mp4@http://tab/1", "12:http://v/x.mp4@http://tab/2",
                                         "0:http://v/x.mp4@"}));
    QCOMPARE(host.found("http://tab/1"), QStringList{"http://v/x.mp4"});
    QCOMPARE(host.found("http://tab/2"), QStringList{"http://v/x.mp4"});
    // That event reaches the media collector as well, but media without a tab are not kept.
    QCOMPARE(host.found(""), QStringList());
    const std::string type = "network_request_notification";
    // The answers repeat the task id as it was sent, so " 12z" keeps its space and letter although
    // the request id was read as 12.
    QCOMPARE(replies.texts, QStringList({trAck("n", type), trAck("n", type), trAck("n11", type),
                                                      trAck("n 12z", type), trAck("n99999999999", type),
                                                      trAck("n", type), trAck("n", type, false)}));
}

void TestBhTabRequests::classifiesResponses_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("requestHead");
    QTest::addColumn<QByteArray>("responseHead");
    QTest::addColumn<bool>("stored");
    // The path has no file extension, so in the rows that use it only the heads can decide.
    const QByteArray mp4 = "http://cdn/v";
    // A partial response counts only if it starts at the beginning of the file, which is why the
    // next rows vary the Range header of the request.
    const QByteArray part = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\n\r\n";
    QTest::newRow("200 mixed case with parameters") << mp4 << QByteArray()
                                                    << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: Video/MP4; codecs=\"avc1\"\r\n\r\n")
                                                    << true;
    QTest::newRow("200 html") << mp4 << QByteArray() << QByteArray(trOk("text/html").c_str()) << false;
    QTest::newRow("200 without content type") << mp4 << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << false;
    // Header name and unit are written in unusual case on purpose; both must be matched without
    // regard to it.
    QTest::newRow("206 from byte 0") << mp4 << QByteArray("GET /v HTTP/1.1\r\nrange: Bytes=0-\r\n\r\n") << part << true;
    QTest::newRow("206 from byte 1000") << mp4 << QByteArray("GET /v HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n") << part
                                        << false;
    // A suffix range asks for the last 500 bytes, so it has no start at byte 0 and is not stored.
    QTest::newRow("206 suffix range") << mp4 << QByteArray("GET /v HTTP/1.1\r\nRange: bytes=-500\r\n\r\n") << part
                                      << false;
    // A 206 with no Range header in the request gives no proof of where the part starts, and is
    // left out.
    QTest::newRow("206 without range") << mp4 << QByteArray("GET /v HTTP/1.1\r\n\r\n") << part << false;
    QTest::newRow("304") << mp4 << QByteArray() << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Type: video/mp4\r\n\r\n")
                         << false;
    // Without a space there is no status code to read, so the video type alone is not enough.
    QTest::newRow("status line without space") << mp4 << QByteArray()
                                               << QByteArray("HTTP/1.1\r\nContent-Type: video/mp4\r\n\r\n") << false;
    QTest::newRow("playlist type") << mp4 << QByteArray() << QByteArray(trOk("application/vnd.apple.mpegurl").c_str())
                                   << true;
    QTest::newRow("flash type") << mp4 << QByteArray() << QByteArray(trOk("application/x-shockwave-flash").c_str())
                                << true;
    // With no response head the extension in the path decides instead. Its case does not matter,
    // and the query behind it is cut off.
    QTest::newRow("no head, M3U8") << QByteArray("http://cdn/live/INDEX.M3U8?t=1") << QByteArray() << QByteArray()
                                   << true;
    QTest::newRow("no head, mp4") << QByteArray("http://cdn/a%20b.mp4") << QByteArray() << QByteArray() << true;
    QTest::newRow("no head, mp3") << QByteArray("http://cdn/x/song.mp3#t") << QByteArray() << QByteArray() << true;
    QTest::newRow("no head, html") << QByteArray("http://cdn/page.html") << QByteArray() << QByteArray() << false;
    QTest::newRow("no head, no path") << QByteArray("http://cdn") << QByteArray() << QByteArray() << false;
    // The last part of the path is mp4, but with no dot in front it is a name and not an
    // extension.
    QTest::newRow("no head, name without dot") << QByteArray("http://cdn/mp4") << QByteArray() << QByteArray()
                                               << false;
}

void TestBhTabRequests::classifiesResponses()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, requestHead);
    QFETCH(QByteArray, responseHead);
    TrMediaHost host;
    host.add(url.toStdString(), "http://tab/", responseHead.toStdString(), requestHead.toStdString());
    QFETCH(bool, stored);
    // Each row starts with a fresh host and adds a single request, so the page has either one
    // entry or none.
    QCOMPARE(host.found("http://tab/").size(), stored ? 1 : 0);
    // An empty tab is never stored.
    host.add(url.toStdString(), "", responseHead.toStdString(), requestHead.toStdString());
    QCOMPARE(host.found("").size(), 0);
}

void TestBhTabRequests::reloadedPageMarksItsMediaStale()
{
    TrMediaHost host;
    const std::string tab = "http://site/watch";
    // The media files get different tabs, so the checks can show that a reload touches only its
    // own page.
    host.add("http://cdn/old.mp4", tab, trOk("video/mp4"));
    host.add("http://cdn/other.mp4", "http://site/other", trOk("video/mp4"));
    // No head: nothing marks the page stale.
    host.add("http://site/watch", tab, "");
    host.add("http://cdn/clip.flv", tab, trOk("video/x-flv"));
    // Had the request without a head marked the page stale, the older file would be hidden behind
    // clip.flv. The page address itself is not listed, as it has no media extension.
    QCOMPARE(host.found(tab), QStringList({"http://cdn/old.mp4", "http://cdn/clip.flv"}));

    // The page loads again: its media are stale, yet offered while no new came.
    host.add(tab, tab, trOk("text/html; charset=utf-8"));
    QCOMPARE(host.found(tab), QStringList({"http://cdn/old.mp4", "http://cdn/clip.flv"}));
    host.add("http://cdn/new.mp4", tab, trOk("video/mp4"));
    // The first fresh file is enough to hide all stale ones of the page.
    QCOMPARE(host.found(tab), QStringList{"http://cdn/new.mp4"});
    // Media of another page are not affected by the reload.
    QCOMPARE(host.found("http://site/other"), QStringList{"http://cdn/other.mp4"});
}

void TestBhTabRequests::prefersTheEarliestPlaylist()
{
    TrMediaHost host;
    const std::string tab = "http://site/live";
    host.add("http://cdn/a.mp4", tab, trOk("video/mp4"));
    *host.clock.now += 10;
    // Stored at 1000010, before the other playlist is added.
    host.add("http://cdn/second.m3u8", tab, "");
    host.add("http://cdn/flash.swf", tab, trOk("application/x-shockwave-flash"));
    *host.clock.now -= 5;
    // The clock was set back, so this playlist is stored at 1000005. It is added later but has the
    // earlier time, which shows that the choice goes by time and not by order of arrival.
    host.add("http://cdn/first.m3u8", tab, trOk("application/x-mpegurl"));
    host.add("http://cdn/b.mp4", tab, trOk("audio/mpeg"));
    // One playlist replaces everything else found for the tab, including the file that was stored
    // before it and the one added last.
    QCOMPARE(host.found(tab), QStringList{"http://cdn/first.m3u8"});

    TrMediaHost files;
    files.add("http://cdn/a.mp4", tab, trOk("video/mp4"));
    files.add("http://cdn/f.swf", tab, trOk("application/x-shockwave-flash"));
    files.add("http://cdn/b.webm", tab, trOk("video/webm"));
    // Without a playlist all media files are returned in the order they came, and the Flash file
    // between them is left out.
    QCOMPARE(files.found(tab), QStringList({"http://cdn/a.mp4", "http://cdn/b.webm"}));
    TrMediaHost flash;
    flash.add("http://cdn/f.swf", tab, trOk("application/x-shockwave-flash"));
    // A Flash file is offered only when the tab has nothing else.
    QCOMPARE(flash.found(tab), QStringList{"http://cdn/f.swf"});
}

void TestBhTabRequests::dropsMediaOlderThanTwoHours()
{
    TrMediaHost host;
    const std::string tab = "http://site/";
    host.add("http://cdn/1.mp4", tab, trOk("video/mp4"));
    host.add("http://cdn/x.mp4", "http://elsewhere/", trOk("video/mp4"));
    *host.clock.now += 7199;
    host.add("http://cdn/2.mp4", tab, trOk("video/mp4"));
    // At 7199 s the first file is one second short of the two hours and must still be there.
    QCOMPARE(host.found(tab), QStringList({"http://cdn/1.mp4", "http://cdn/2.mp4"}));
    *host.clock.now += 1;
    // Another category leaves the media files alone.
    host.add("http://cdn/p.m3u8", "http://elsewhere/", "");
    // The first file is exactly 7200 s old now but still listed. Looking media up removes nothing,
    // and neither does storing a playlist.
    QCOMPARE(host.found(tab), QStringList({"http://cdn/1.mp4", "http://cdn/2.mp4"}));
    host.add("http://cdn/3.mp4", tab, trOk("video/mp4"));
    // Storing another media file clears its own category: the first file has reached 7200 s and
    // goes, while the second is only one second old.
    QCOMPARE(host.found(tab), QStringList({"http://cdn/2.mp4", "http://cdn/3.mp4"}));
    QCOMPARE(host.found("http://elsewhere/"), QStringList{"http://cdn/p.m3u8"});
}

void TestBhTabRequests::videoSnifferAnswersByPage()
{
    TrMediaHost host;
    host.add("http://cdn/v.mp4", "http://page/", trOk("video/mp4"));
    // No road to the main program: a download request fails as with no media.
    omxVltBhIpcVideoSnifferTaskProcessor processor(nullptr, std::make_shared<MediaRequestsAnalyzer>(host.media));
    TrReplies replies;
    // Uses the procedure name as the task id too, so each answer names the call it belongs to.
    const auto call = [&](const std::string& name, const std::string& page, bool isRequest = true) {
        auto task = trTask("video_sniffer", name);
        task->isRequest = isRequest;
        task->video_sniffer.task.name = name;
        task->video_sniffer.task.webPageUrl = page;
        processor.process(task, replies.callback());
    };
    // The page has a stored video, so the result is 1; the page asked for in the next call has
    // none and gives 0.
    call("IsVideoFlash", "http://page/");
    call("IsVideoFlash", "http://other/", false);
    // Procedure names are matched with their case, so this one is unknown and fails.
    call("isvideoflash", "http://page/");
    call("CreateVideoDownloadFromUrl", "http://page/");
    const auto answer = [](const std::string& id, const std::string& error, const std::string& result,
                           bool isResponse = true) {
        return QString::fromStdString(R"({"error":")" + error + R"(","id":")" + id + R"(","isResponse":)" + (isResponse ? "true" : "false")
            + R"(,"result":"","type":"video_sniffer","videoSniffer":{"error":"","error2":"","result":")" + result
            + "\"}}");
    };
    // A failure appears in the outer error with an empty result, while a page without media is no
    // error and gives "0".
    QCOMPARE(replies.texts, QStringList({answer("IsVideoFlash", "", "1"),
                                                      answer("IsVideoFlash", "", "0", false),
                                                      answer("isvideoflash", "failure", ""),
                                                      answer("CreateVideoDownloadFromUrl", "failure", "")}));
}

void TestBhTabRequests::countsBrowserDownloads()
{
    // Writes each call as a plus or minus sign and the address, so one list shows both the number
    // and the order of the calls.
    struct Recorder : DownloadStateObserver
    {
        QStringList calls;
        void downloadCreated(const std::string& url) override { calls << "+" + QString::fromStdString(url); }
        void downloadEnded(const std::string& url) override { calls << "-" + QString::fromStdString(url); }
    };
    auto recorder = std::make_shared<Recorder>();
    omxVltBhIpcDownloadStateReportTaskProcessor processor(recorder);
    TrReplies replies;
    // Returns the number of open downloads of the address after the report. The state doubles as
    // the task id, which makes the answers below easy to match.
    const auto report = [&](const std::string& url, const std::string& state) {
        auto task = trTask("browser_download_state_report", state);
        task->browser_download_state_report.url = url;
        task->browser_download_state_report.state = state;
        processor.process(task, replies.callback());
        return processor.openDownloads(url);
    };
    const std::string u = "http://f/file.zip";
    QCOMPARE(report(u, "created"), 1);
    // The same address can be downloaded twice at once, so this is a count and not a flag.
    QCOMPARE(report(u, "created"), 2);
    QCOMPARE(report(u, "complete"), 1);
    // Only the exact text "created" opens a download. Any other state closes one, so the capital
    // letter takes the count from 1 to 0.
    QCOMPARE(report(u, "Created"), 0);
    // Nothing is open any more: the count stays at 0 and does not go negative.
    QCOMPARE(report(u, "interrupted"), 0);
    QCOMPARE(report("http://never/", "complete"), 0);
    // Two starts and two ends are reported. The reports that found nothing open, for this address
    // and for the unknown one, do not reach the observer.
    QCOMPARE(recorder->calls, QStringList({"+" + QString::fromStdString(u), "+" + QString::fromStdString(u),
                                           "-" + QString::fromStdString(u), "-" + QString::fromStdString(u)}));
    const std::string type = "browser_download_state_report";
    // Every report is acknowledged in the same way, whether or not it changed the count.
    QCOMPARE(replies.texts,
             QStringList({trAck("created", type), trAck("created", type), trAck("complete", type),
                                       trAck("Created", type), trAck("interrupted", type), trAck("complete", type)}));
}

QTEST_MAIN(TestBhTabRequests)
#include "tst_bhtabrequests.moc"
