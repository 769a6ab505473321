/*
 * Tests the media and list downloads that get their answers from a script plug-in, run by the real
 * engine manager against a loopback server. A Site holds the server, plug-in, cookies provider,
 * shared result cache and engine manager, and hands out downloads already pointed at a page. A
 * test then sends a command or asks the list's source for more, waits on the event loop, and
 * checks the resulting record, the error and the requests the server saw. The script picks its
 * answer by page path, so a test chooses success, failure, silence or a real fetch just by the
 * address it uses. The cookies provider and the source's cookies are copied or read at set times,
 * so tests change them before the download that needs them is made.
 */
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractnetworkcookiesprovider.h"
#include "msbatchdownload.h"
#include "msbatchdownloadssource.h"
#include "msdownload.h"
#include "newdownloadssourcecontract.h"
#include "qtmsjsenginemanager.h"
#include "qtmsjsparsercachedresults.h"
#include "scriptplugin.h"
#include "webrig.h"
#include "wwwtestserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {
using Files = QList<std::pair<QString, QByteArray>>;

// Answers by the page's path. "/fetch/..." pages are
// fetched from the server with the cookies the parse was given, and their body
// is the answer; "/flaky" fails once; "/failing" always; "/silent" never answers.
QByteArray downloadsPlugin(const QJsonObject& answers)
{
    // The answers become a JavaScript object literal keyed by path, each value being the text of a
    // JSON document. The flaky counter is a script global, so it lasts only as long as the engine
    // that runs the script. A path that has no rule and no entry resolves to undefined.
    return "var flaky = 0;\nvar answers = " + QJsonDocument(answers).toJson(QJsonDocument::Compact) +
           ";\n"
           "function answer(request) {\n"
                      "  var path = request.url.replace(/^http:\\/\\/[^\\/]+/, '');\n"
           "  if (path.indexOf('/fetch/') === 0) {\n"
           "    var cookies = request.cookies.map(function(c) { return c.name + '=' + c.value; }).join('\\n');\n"
           "    return downloadUrlAsUtf8Text(request.url, cookies, [], '').then(function(r) { return r.body; });\n"
           "  }\n"
           "  if (path === '/silent') return new Promise(function() {});\n"
           "  if (path === '/failing' || (path === '/flaky' && flaky++ === 0))\n"
           "    return Promise.reject({error: 'site changed', isParseError: true, errorReportData: {note: 'caf\\u00e9'}});\n"
           "  if (path === '/broken') return Promise.reject({error: 'no network', isParseError: false});\n"
           "  return Promise.resolve(answers[path]);\n"
           "}\n"
           "var msParser = { parse: answer };\nvar msBatchVideoParser = { parse: answer };\n";
}

// Replaces "SERVER" in a document by the server's address.
QString onServer(const WwwTestServer& server, QByteArray text)
{
    // The text is taken by value because replace() edits it in place. The server's port is known
    // only at run time, hence the placeholder in the sample documents.
    return QString::fromUtf8(text.replace("SERVER", server.url("")));
}

// Stands in for the browser's cookie store: it records each queried address and gives a fixed
// answer. With silent set it leaves the caller waiting, and the test can emit cookiesForUrl itself
// at a moment it chooses.
class QueuedCookiesProvider : public AbstractNetworkCookiesProvider
{
    Q_OBJECT
public:
    QList<QUrl> queries;
    QList<QNetworkCookie> answer;
    bool silent = false;
    void queryForUrl(const QUrl& url) override
    {
        queries << url;
        // The answer is queued so that it arrives after queryForUrl has returned. The lambda reads
        // the answer list at delivery, not at the query, and the call is dropped if the provider
        // is destroyed first.
        if (!silent)
            QMetaObject::invokeMethod(this, [this, url] { emit cookiesForUrl(url, answer, "test", {}); },
                                      Qt::QueuedConnection);
    }
};

// One plug-in over a loopback server, with the engine's real web module for
// the script's own fetches and for the report calls.
struct Site
{
    explicit Site(const QJsonObject& answers, bool allowBrowserCookies = true)
        : app(new TestApp(allowBrowserCookies)),
          provider(QSharedPointer<QueuedCookiesProvider>::create()),
          cache(QSharedPointer<QtMsJsParserCachedResults>::create())
    {
        // The addresses must be filled in before the plug-in is made, because the script text
        // carries the answers inside it and is fixed from then on.
        QJsonObject placed;
        for (auto it = answers.begin(); it != answers.end(); ++it)
            placed.insert(it.key(), onServer(server, it.value().toString().toUtf8()));
        plugin.reset(new ScriptPlugin(Files{{"p.js", downloadsPlugin(placed)}}));
        // The manager gets the plug-in's provider and the rig's factory; the optional helpers are
        // passed as empty weak pointers, so these tests run without them.
        manager = QSharedPointer<QtMsJsEngineManager>::create(
            3, 6, plugin->loadedProvider(), QWeakPointer<AbstractNetworkAccessChief>(), rig.factory,
            QWeakPointer<AbstractDownloadsNetworkRequestsLogger>(), QWeakPointer<QtPythonManager>(),
            QWeakPointer<QtDenoManager>(), QWeakPointer<QtAppSystemDefaultUserAgentManager>(),
            QWeakPointer<QtAppSystemDefaultWebBrowserManager>(), QWeakPointer<QtCloneableObject>(), plugin->root(),
            QStringList(), false, "[Plugin u]: ", QString());
    }
    QUrl url(const QByteArray& path) const { return QUrl(QString::fromLatin1(server.url(path))); }
    std::unique_ptr<MsDownload> media(const QByteArray& path, MsDownload::InitData init = {})
    {
        // A test may pass its own uid, as the takeover test does; otherwise the download belongs
        // to the plug-in's media module.
        if (init.moduleUid.isEmpty())
            init.moduleUid = "plugin_msp";
        auto d = std::make_unique<MsDownload>(1, init, nullptr, manager, rig.factory, QWeakPointer<QtFfmpegAvMerger>(),
                                              cache, provider, app, nullptr);
        // The address and cookies are set through a changed copy of the record, which is then
        // given back with setInfo.
        AbstractDownloadPersistentInfo record = d->info();
        record.source.url = url(path);
        // The cookies are copied now, so a test that clears sourceCookies has to do it before
        // calling this.
        record.source.rarelySet.edit().cookies = sourceCookies;
        d->setInfo(record);
        return d;
    }
    std::unique_ptr<MsBatchDownload> list(const QByteArray& path, MsBatchDownload::InitData init = {})
    {
        // Both uids are overwritten whatever the caller passed. The items' uid is the one media()
        // uses by default, so the records a list finds belong to the media module.
        init.moduleUid = "plugin_mspl";
        init.itemsModuleUid = "plugin_msp";
        auto d = std::make_unique<MsBatchDownload>(init, 2, nullptr, manager, rig.factory, cache, provider, app, nullptr);
        AbstractDownloadPersistentInfo record = d->info();
        record.source.url = url(path);
        record.source.rarelySet.edit().cookies = sourceCookies;
        // A recognizable value: the paging test expects the records found by the list to carry the
        // same 7.
        record.createdBy = 7;
        d->setInfo(record);
        return d;
    }
    // Counts exact path matches. As the "/fetch/" pages are requested by the script, this count
    // also tells how many times the plug-in ran for such a page.
    int requestsTo(const QByteArray& path) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path;
        return n;
    }
    QByteArray cookieHeaderOf(const QByteArray& path) const
    {
        // Looks at the first request for the path only. An empty result means the request came
        // without cookies, while "none" means no request came at all, so comparing with an empty
        // value also proves that the page was fetched.
        for (const auto& r : server.requests())
            if (r.path == path)
                return r.headers.value("cookie");
        return "none";
    }

    // Members are destroyed in reverse order, so the engine manager goes first, while the plug-in,
    // server and rig it was built on still exist. Keep the manager below them.
    WebRig rig;
    WwwTestServer server;
    std::unique_ptr<ScriptPlugin> plugin;
    QSharedPointer<QObject> app;
    QSharedPointer<QueuedCookiesProvider> provider;
    QSharedPointer<QtMsJsParserCachedResults> cache;
    QSharedPointer<QtMsJsEngineManager> manager;
    // Given to the downloads made by media() and list(). Clearing it makes a download turn to the
    // cookies provider, if browser cookies are allowed.
    QList<QNetworkCookie> sourceCookies{QNetworkCookie("sid", "1")};
};

// Runs an information query and waits for its end.
AbstractError queryInfo(AbstractDownload& d)
{
    QSignalSpy running(&d, &AbstractNetworkConsumerWithExtraTasks::running);
    d.doCommand(AdcQueryInfo);
    // The condition is tested before waiting, so a query that ends inside doCommand returns at
    // once with its error.
    QTest::qWaitFor([&] { return !d.isRunning(); }, 20000);
    // A query still running after the limit gives code -1, which differs from both 0 and 4, so a
    // hang cannot pass as an expected result.
    return d.isRunning() ? AbstractError(-1, "timeout", "") : d.lastError();
}

// Retrieves one page through the source and takes what it found.
QList<AbstractDownloadPersistentInfo> retrieve(AbstractNewDownloadsSource& source, int* answered = nullptr)
{
    // The spy is set up before the request because a source with nothing left answers inside the
    // call; waiting for a signal already sent would use up the whole timeout.
    QSignalSpy finished(&source, &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    source.retrieveMoreDownloads();
    if (finished.isEmpty())
        finished.wait(20000);
    // A short extra wait lets a second, surplus answer arrive, so that the count in answered shows
    // it.
    QTest::qWait(20);
    if (answered)
        *answered = int(finished.size());
    return source.takeDownloads().downloads;
}

// Puts each subtitle on one line as protocol number, path, extension, language code and name. An
// empty extension leaves two spaces in a row, as in "0 /en.vtt  en English".
QStringList subtitlesText(const AbstractDownloadPersistentInfo& record)
{
    QStringList out;
    for (const auto& s : record.rarelySet->subtitles)
        out << QString("%1 %2 %3 %4 %5").arg(s.protocol).arg(s.url.path(), s.ext, s.languageCode, s.languageName);
    return out;
}

// One directly loadable format, two thumbnails with the smaller first, and subtitles that cover
// the choice between files. In "fr" the name stands only on the srt entry, yet the expected result
// joins it to the chosen vtt file.
const QByteArray kFormat2Media = R"({"title":"M","formats":[{"url":"SERVER/v.mp4","ext":"mp4","protocol":"http",
  "vcodec":"avc1","acodec":"mp4a","width":640,"height":360}],
  "thumbnails":[{"url":"SERVER/t1.jpg","width":120,"height":90},{"url":"SERVER/t2.jpg","width":640,"height":360}],
  "subtitles":{
    "de":[{"ext":"vtt","url":"SERVER/de.m3u8","protocol":"m3u8_native","name":"Deutsch"},{"ext":"srt","url":"SERVER/de.srt"}],
    "fr":[{"ext":"srt","url":"SERVER/fr.srt","name":"Francais"},{"ext":"vtt","url":"SERVER/fr.vtt"}],
    "it":[{"ext":"vtt","url":"SERVER/it.m3u8","protocol":"m3u8_native","name":"Italiano"}]}})";
// The older answer shape, with numbers written as text. It holds one preview of width 0 and one
// subtitle without a language code, and both are expected to be dropped. The content sizes are
// "0", so the real size has to come from the server.
const QByteArray kLegacyMedia = R"({"title":"L","urlsList":{"item":[{"fileExt":"mp4","videoUrl":"SERVER/v.mp4",
  "audioUrl":"","videoContentSize":"0","audioContentSize":"0","videoWidth":"640","videoHeight":"360",
  "videoTag":"","audioTag":""}]},
  "previews":{"item":[{"url":"SERVER/p1.jpg","width":"120","height":"90"},{"url":"SERVER/p0.jpg","width":"0","height":"90"}]},
  "videoDate":"","cookies":"",
  "subtitles":{"item":[{"languageCode":"en","languageName":"English","url":"SERVER/en.vtt"},
                       {"languageCode":"","languageName":"None","url":"SERVER/x.vtt"}]}})";
// The only format is a list of fragments, so the parse itself succeeds but leaves no version that
// can be loaded here.
const QByteArray kFragmentsOnly = R"({"title":"F","formats":[{"url":"SERVER/frag","ext":"mp4","protocol":"http_dash_segments",
  "fragment_base_url":"SERVER/","fragments":[{"path":"a"},{"path":"b"}]}]})";

QByteArray legacyPage(const QByteArray& videos, const QByteArray& more)
{
    // The name holds a colon and a question mark on purpose: the list is expected to store it as
    // "Chan one". The second argument is the address of the following page, and an empty one ends
    // the paging.
    return R"({"channel_info":{"name":"Chan: one?","icon_url":"SERVER/c.png"},"videos":{"item":[)" + videos +
           R"(]},"url_more":")" + more + "\"}";
}

QByteArray legacyVideo(const QByteArray& id)
{
    // The id is pasted after a zero in the duration and the upload time, so it must be a single
    // digit: id "1" gives the title "V1", the path "/v/1" and the duration "1:01".
    return R"({"title":"V)" + id + R"(","video_url":"SERVER/v/)" + id + R"(","video_id":")" + id +
           R"(","img_url":"SERVER/i/)" + id + R"(.jpg","duration":"1:0)" + id + R"(","views":"1","upload_time":"2026-01-0)" +
           id + "\"}";
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name. Tests that need the plug-in
// build their own Site, so the cache, request log and script state do not pass from one row or
// test to the next.
class tst_MsDownloads : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests, so that signal spies and queued connections can store an
    // AbstractError as an argument.
    void initTestCase() { qRegisterMetaType<AbstractError>(); }
    void answersBecomeVersions_data();
    void answersBecomeVersions();
    void failedParses_data();
    void failedParses();
    void cookiesOfThePage_data();
    void cookiesOfThePage();
    void listPageLeavesMediaInTheCache();
    void sameResourceAndTakeover();
    void stopDuringCookiesWait();
    void storedListState();
    void pagesThroughTheSource();
    void failedPageKeepsPaging();
    void format2List_data();
    void format2List();
    void sourceContract_data();
    void sourceContract();
    void libraryOffersNoModule();
};

void tst_MsDownloads::answersBecomeVersions_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("previews");
    QTest::addColumn<QStringList>("subtitles");
    // de: its only vtt file is a playlist, so the second pass takes the first file;
    // fr: the vtt file wins over the earlier srt; it: an HLS file is still taken.
    QTest::newRow("format2") << kFormat2Media << QStringList{"/t2.jpg", "/t1.jpg"}
                             << QStringList{"1 /de.m3u8 vtt de Deutsch", "0 /fr.vtt vtt fr Francais",
                                            "1 /it.m3u8 vtt it Italiano"};
    // The preview "/p0.jpg" has width 0 and the subtitle "/x.vtt" has no language code, so neither
    // is listed. The older shape gives no extension, hence the two spaces.
    QTest::newRow("legacy") << kLegacyMedia << QStringList{"/p1.jpg"} << QStringList{"0 /en.vtt  en English"};
}

void tst_MsDownloads::answersBecomeVersions()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, previews);
    QFETCH(QStringList, subtitles);
    // The answer is handed over as text under "/page", so the script returns it without fetching
    // anything; the requests for "/v.mp4" come from the download itself.
    Site site({{"/page", QString(answer)}});
    QVERIFY(site.rig.started);
    site.server.serveFile("/v.mp4", QByteArray(4000, 'v'));
    auto d = site.media("/page");
    // Must exist before the query, since the signal is sent while the query runs.
    QSignalSpy previewsReady(d.get(), &AbstractDownload::previewsReady);
    QCOMPARE(queryInfo(*d).code, 0);
    const auto selector = d->resourceVersionSelector();
    QVERIFY(selector);
    QCOMPARE(selector->resourceVersions().size(), 1);
    QCOMPARE(selector->resourceVersions().at(0).source.url.path(), QString("/v.mp4"));
    // Neither answer gives a usable size, so 4000 can only come from asking the server about the
    // file.
    QCOMPARE(selector->resourceVersions().at(0).file.size, 4000);
    QStringList got;
    for (const auto& p : d->previews())
        got << p.url.path();
    // Sorted in descending order to make the check independent of the order of the previews; this
    // is why the expected list has "/t2.jpg" before "/t1.jpg".
    std::sort(got.begin(), got.end(), std::greater<>());
    QCOMPARE(got, previews);
    // One signal for the whole set, even when there are two previews.
    QCOMPARE(previewsReady.size(), 1);
    QCOMPARE(subtitlesText(d->info()), subtitles);
    QCOMPARE(d->info().moduleUid, QString("plugin_msp"));
}

// A code of 0 in a row means that the test checks only that some error came, not which one. An
// empty reported path means that no report may be sent.
void tst_MsDownloads::failedParses_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("reportUrls");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("reported");
    QTest::newRow("parse error") << QByteArray("/failing") << true << 4 << "msdownload,185" << QByteArray("/parse-error");
    QTest::newRow("other failure") << QByteArray("/broken") << true << 0 << "" << QByteArray("/failure");
    // The script did not fail here, so the error goes to the general failure address although it
    // has the same code, 4, as a parse error.
    QTest::newRow("fragments without their module") << QByteArray("/fragments") << true << 4 << "msdownload,219"
                                                     << QByteArray("/failure");
    QTest::newRow("no report addresses") << QByteArray("/failing") << false << 4 << "msdownload,185" << QByteArray();
}

void tst_MsDownloads::failedParses()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, reportUrls);
    QFETCH(int, code);
    QFETCH(QString, source);
    QFETCH(QByteArray, reported);
    // Only "/fragments" needs an entry; "/failing" and "/broken" are rejected by the script before
    // it looks at the answers.
    Site site({{"/fragments", QString(kFragmentsOnly)}});
    QVERIFY(site.rig.started);
    site.server.route("/failure", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
    site.server.route("/parse-error", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
    MsDownload::InitData init;
    if (reportUrls) {
        init.failureReportUrl = site.url("/failure");
        init.parseErrorReportUrl = site.url("/parse-error");
    }
    auto d = site.media(path, init);
    const AbstractError error = queryInfo(*d);
    QVERIFY(error.isError());
    if (code) {
        QCOMPARE(error.code, code);
        QCOMPARE(error.category, std::string("AbstractDownloadError"));
        QCOMPARE(QString::fromStdString(error.source), source);
    }
    // Reports are sent apart from the query, so its end does not mean they have arrived. The wait
    // also gives an unwanted second report time to show up.
    QTest::qWait(300);
    // The sum over both addresses catches a failure reported twice or to both; the check after it
    // makes sure that the one report went to the right address.
    QCOMPARE(site.requestsTo("/failure") + site.requestsTo("/parse-error"), reported.isEmpty() ? 0 : 1);
    if (!reported.isEmpty())
        QCOMPARE(site.requestsTo(reported), 1);
}

void tst_MsDownloads::cookiesOfThePage_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<bool>("sourceCookies");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("queries");
    QTest::newRow("allowed, own cookies") << true << true << QByteArray("sid=1") << 0;
    QTest::newRow("allowed, none: the browser's") << true << false << QByteArray("b=2") << 1;
    // With browser cookies off, even the source's own cookie stays out of the request and the
    // provider is not asked. The empty header, unlike "none", still proves that the page was
    // fetched.
    QTest::newRow("not allowed") << false << true << QByteArray() << 0;
}

void tst_MsDownloads::cookiesOfThePage()
{
    QFETCH(bool, allow);
    QFETCH(bool, sourceCookies);
    QFETCH(QByteArray, header);
    QFETCH(int, queries);
    Site site({}, allow);
    QVERIFY(site.rig.started);
    // Has to come before media(), which copies the cookies into the record.
    if (!sourceCookies)
        site.sourceCookies.clear();
    // Set in all rows, so a browser cookie used where it should not be would show up as "b=2" in
    // the header.
    site.provider->answer = {QNetworkCookie("b", "2")};
    site.server.serveFile("/v.mp4", QByteArray(100, 'v'));
    const QString media = onServer(site.server, kFormat2Media);
    // A "/fetch/" page makes the script request it with the cookies it was given, so the server's
    // log shows what reached the parse.
    site.server.route("/fetch/m", [media](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.body = media.toUtf8();
        return r;
    });
    auto d = site.media("/fetch/m");
    QCOMPARE(queryInfo(*d).code, 0);
    QCOMPARE(site.cookieHeaderOf("/fetch/m"), header);
    QCOMPARE(site.provider->queries.size(), queries);
}

// Each run of the plug-in fetches the page, so the server counts the runs.
void tst_MsDownloads::listPageLeavesMediaInTheCache()
{
    Site site({});
    QVERIFY(site.rig.started);
    site.server.serveFile("/v.mp4", QByteArray(100, 'v'));
    const QByteArray media = onServer(site.server, kFormat2Media).toUtf8();
    site.server.route("/fetch/media", [media](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.body = media;
        return r;
    });
    // The page describes a single media, not a list. The list therefore fails with code 4, but the
    // parsed answer stays in the cache it shares with the media downloads.
    auto list = site.list("/fetch/media");
    const AbstractError listError = queryInfo(*list);
    QCOMPARE(listError.code, 4);
    QCOMPARE(listError.source, std::string("msbatchdownload,576"));
    QVERIFY(!list->info().isFinished());

    auto first = site.media("/fetch/media");
    QCOMPARE(queryInfo(*first).code, 0);
    QCOMPARE(first->resourceVersionSelector()->resourceVersions().size(), 1);
    // Still one request: the media download used the answer that the failed list had left, without
    // another run of the plug-in.
    QCOMPARE(site.requestsTo("/fetch/media"), 1);
    // Taking the result emptied the cache: the next parse runs the plug-in.
    auto second = site.media("/fetch/media");
    QCOMPARE(queryInfo(*second).code, 0);
    QCOMPARE(site.requestsTo("/fetch/media"), 2);
}

void tst_MsDownloads::sameResourceAndTakeover()
{
    // The rig is not checked here because comparing and taking over records needs no parse.
    Site site({});
    MsDownload::InitData byId;
    // Takes the "v" parameter as the resource's identity, so "/watch?v=1" and "/watch?v=1&t=5"
    // name the same resource.
    byId.resourceIdOfUrl = [](const QUrl& url) { return QUrlQuery(url).queryItemValue("v"); };
    auto plain = site.media("/watch?v=1");
    auto identified = site.media("/watch?v=1", byId);
    AbstractDownloadPersistentInfo other = plain->info();
    QCOMPARE(plain->compareDownloads(other), CdrSameByGuid2);
    // The added parameter changes the address but not the id: the download without the function
    // sees a different resource, the one with it sees the same.
    other.source.url = site.url("/watch?v=1&t=5");
    QCOMPARE(plain->compareDownloads(other), CdrDifferent);
    QCOMPARE(identified->compareDownloads(other), CdrSameByGuid2);
    other.source.url = site.url("/watch?v=2");
    QCOMPARE(identified->compareDownloads(other), CdrDifferent);
    other = plain->info();
    // The address is equal here, but one record is an endless stream and the other is not, which
    // is enough to make them different.
    other.flags |= AbstractDownloadPersistentInfo::FlagEndlessStream;
    QCOMPARE(plain->compareDownloads(other), CdrDifferent);
    other = plain->info();
    other.moduleUid = "other_msp";
    QCOMPARE(plain->compareDownloads(other), CdrDifferent);

    // Only a web download of the page is taken over, its uid written exactly.
    for (const QString& uid : {QString("DownloadsWeb"), QString("downloadsweb")}) {
        MsDownload::InitData web;
        web.moduleUid = uid;
        auto source = site.media("/other", web);
        AbstractDownloadPersistentInfo record = source->info();
        record.rarelySet.edit().userAgent = "UA/2";
        source->setInfo(record);
        auto taker = site.media("/page");
        // Ownership passes to the shared pointer, so source is empty from here on and the checks
        // look only at the taker.
        const bool took = taker->setupBySourceDownload(QSharedPointer<AbstractDownload>(source.release()));
        QCOMPARE(took, uid == "downloadsweb");
        QCOMPARE(taker->info().source.url.path(), QString(took ? "/other" : "/page"));
        QCOMPARE(taker->info().rarelySet->userAgent, QString(took ? "UA/2" : ""));
        // A takeover brings the address and user agent across, but the taker keeps its own module.
        QCOMPARE(taker->info().moduleUid, QString("plugin_msp"));
    }
}

void tst_MsDownloads::stopDuringCookiesWait()
{
    Site site({});
    site.sourceCookies.clear();
    site.provider->silent = true;
    auto d = site.media("/fetch/page");
    d->doCommand(AdcQueryInfo);
    // Once the provider has been asked, the download is known to be waiting for cookies, which is
    // the moment the stop has to hit.
    QTRY_COMPARE(site.provider->queries.size(), 1);
    QVERIFY(d->isRunning());
    d->doCommand(AdcStop);
    QVERIFY(!d->isRunning());
    // A late answer, sent by hand. It must not revive the stopped download: no parse, so no
    // request for the page.
    emit site.provider->cookiesForUrl(site.url("/fetch/page"), {}, "test", {});
    QTest::qWait(300);
    QVERIFY(!d->isRunning());
    QCOMPARE(d->lastError().code, 4);
    QCOMPARE(site.requestsTo("/fetch/page"), 0);
}

// Records as db.sqlite may hold them: a stored "nextVideosUrl" that is not
// text ends the paging; an "options" entry whose "o" is no number is dropped.
void tst_MsDownloads::storedListState()
{
    Site site({});
    auto list = site.list("/l");
    QVERIFY(list->newDownloadsSource()->hasMoreDownloads());
    AbstractDownloadPersistentInfo record = list->info();
    record.resumeData.insert("nextVideosUrl", 5);
    record.resumeData.insert("options", QVariantList{QVariantHash{{"o", "x"}, {"v", 1}},
                                                     QVariantHash{{"o", quint64(16)}, {"v", true}}});
    list->setInfo(record);
    QVERIFY(!list->newDownloadsSource()->hasMoreDownloads());
    // The option is set after the damaged record was loaded, so writing the list back shows both
    // effects: the entry with "x" is gone, and the new 4 comes before the stored 16 although it
    // was set last.
    list->setOption(4, 720);
    const QVariantList options = list->info().resumeData.value("options").toList();
    QCOMPARE(options.size(), 2);
    QCOMPARE(options.at(0).toHash().value("o").toULongLong(), quint64(4));
    QCOMPARE(options.at(1).toHash().value("o").toULongLong(), quint64(16));
    QCOMPARE(list->option(16), QVariant(true));

    // A stop during the cookies wait ends the request without a parse.
    site.sourceCookies.clear();
    site.provider->silent = true;
    auto waiting = site.list("/fetch/l");
    auto source = waiting->newDownloadsSource();
    QSignalSpy finished(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    source->retrieveMoreDownloads();
    QTRY_COMPARE(site.provider->queries.size(), 1);
    waiting->doCommand(AdcStop);
    QVERIFY(!waiting->isRunning());
    // The stop itself delivers the source's answer, so whoever asked for more is not left waiting.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(waiting->lastError().source, std::string("msbatchdownload,180"));
    emit site.provider->cookiesForUrl(site.url("/fetch/l"), {}, "test", {});
    QTest::qWait(300);
    QCOMPARE(site.requestsTo("/fetch/l"), 0);
    QCOMPARE(finished.size(), 1);
    // Stopping a list that no longer runs must not produce a second answer for the same request.
    waiting->doCommand(AdcStop);
    QCOMPARE(finished.size(), 1);
}

void tst_MsDownloads::pagesThroughTheSource()
{
    Site site({});
    QVERIFY(site.rig.started);
    // The second page names a next page on another host.
    const QByteArray other = "http://localhost:" + QByteArray::number(QUrl(site.url("/")).port());
    const QMap<QByteArray, QByteArray> pages{
        {"/fetch/p1", legacyPage(legacyVideo("1") + "," + legacyVideo("2"), "SERVER/fetch/p2")},
        {"/fetch/p2", legacyPage(legacyVideo("3"), other + "/fetch/p3")},
        {"/fetch/p3", legacyPage(legacyVideo("4"), "")}};
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const QByteArray body = onServer(site.server, it.value()).toUtf8();
        // The body is captured by value because the handler is called long after this loop step
        // has ended.
        site.server.route(it.key(), [body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = body;
            return r;
        });
    }
    auto list = site.list("/fetch/p1");
    auto source = list->newDownloadsSource();
    QSignalSpy finished(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    // A plain start does not set a list running; its pages come through an information query or
    // through the source.
    list->doCommand(AdcStart);
    QVERIFY(!list->isRunning());
    QCOMPARE(queryInfo(*list).code, 0);
    // The query loads the first page and announces it through the source, although nobody called
    // retrieveMoreDownloads.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(list->info().title, QString("Chan one"));
    QCOMPARE(list->previews().size(), 1);
    QCOMPARE(list->previews().at(0).url.path(), QString("/c.png"));
    QVERIFY(list->info().isFinished());
    const auto first = source->takeDownloads().downloads;
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0).source.url.path(), QString("/v/1"));
    QCOMPARE(first.at(0).desc->title, QString("V1"));
    QCOMPARE(first.at(0).desc->previewImageUrl.path(), QString("/i/1.jpg"));
    QCOMPARE(first.at(0).desc->mediaDurationHr, QString("1:01"));
    QCOMPARE(first.at(0).desc->ageHr, QString("2026-01-01"));
    QCOMPARE(first.at(1).moduleUid, QString("plugin_msp"));
    QCOMPARE(first.at(1).createdBy, 7);
    QVERIFY(source->hasMoreDownloads());

    // An option set now reaches the records of later pages only.
    list->setOption(AbstractDownloadOption::PreferredVideoHeight, 720);
    int answered = 0;
    const auto second = retrieve(*source, &answered);
    QCOMPARE(answered, 1);
    QCOMPARE(second.size(), 1);
    // The record from the second page carries the option, while those already taken from the first
    // page stay as they were.
    QCOMPARE(second.at(0).resumeData.value("options").toList().size(), 1);
    QVERIFY(!first.at(0).resumeData.contains("options"));
    QCOMPARE(site.cookieHeaderOf("/fetch/p2"), QByteArray("sid=1"));
    QCOMPARE(list->info().title, QString("Chan one"));

    const auto third = retrieve(*source, &answered);
    QCOMPARE(third.size(), 1);
    QCOMPARE(third.at(0).source.url.path(), QString("/v/4"));
    // The cookie "sid=1" went along to the second page on the same host, but is not sent to
    // another host.
    QCOMPARE(site.cookieHeaderOf("/fetch/p3"), QByteArray());
    QVERIFY(!source->hasMoreDownloads());
    QCOMPARE(list->info().resumeData.value("nextVideosUrl"), QVariant(QString()));

    // Nothing left: answered within the call, without a parse.
    QSignalSpy atOnce(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    source->retrieveMoreDownloads();
    QCOMPARE(atOnce.size(), 1);
    QVERIFY(!list->isRunning());
    // One request per page in total, which shows that no page was parsed twice along the way.
    for (const QByteArray& page : pages.keys())
        QCOMPARE(site.requestsTo(page), 1);
}

void tst_MsDownloads::failedPageKeepsPaging()
{
    Site site({{"/l1", QString(legacyPage(legacyVideo("1"), "SERVER/flaky"))},
               {"/flaky", QString(legacyPage(legacyVideo("2"), ""))}});
    QVERIFY(site.rig.started);
    site.server.route("/report", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
    MsBatchDownload::InitData init;
    QList<std::pair<QUrl, bool>> asked;
    // The lambda refers to asked and site, so both must outlive the list; they are declared before
    // it and are thus destroyed after it.
    init.parseFailedReportUrl = [&](const QUrl& page, bool isParseError) {
        asked.append({page, isParseError});
        return site.url("/report");
    };
    auto list = site.list("/l1", init);
    auto source = list->newDownloadsSource();
    QCOMPARE(queryInfo(*list).code, 0);
    QCOMPARE(source->takeDownloads().downloads.size(), 1);

    // Two requests during one parse get one answer, at its end, while the list
    // still runs: a handler of that answer asking at once starts nothing; a
    // request once the list stopped parses the same page again. (That request
    // comes as the list stops, while the plug-in's engine, and so its count of
    // "/flaky" failures, is still held.)
    int answers = 0;
    bool runningAtAnswer = false;
    bool runningAfterHandler = false;
    AbstractError failed;
    QString note;
    qsizetype failedBatch = -1;
    bool moreAfterFailure = false;
    QString pageAfterFailure;
    connect(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads, this, [&] {
        // Only the first answer is examined. The second comes from the successful retry, whose
        // downloads must stay in the source for the check at the end.
        if (++answers != 1)
            return;
        failed = list->lastError();
        note = list->errorReportData().data.object().value("note").toString();
        failedBatch = source->takeDownloads().downloads.size();
        moreAfterFailure = source->hasMoreDownloads();
        pageAfterFailure = list->info().resumeData.value("nextVideosUrl").toString();
        runningAtAnswer = list->isRunning();
        // Asked from inside the answer, while the list still runs. It must neither start a parse
        // nor cause a further answer.
        source->retrieveMoreDownloads();
    });
    QList<bool> runningChanges;
    connect(list.get(), &MsBatchDownload::running, this, [&](bool isRunning) {
        runningChanges << isRunning;
        // Two changes, true then false, mean that the failed parse has just ended. The size check
        // limits this to that one stop, so the retry is requested once.
        if (!isRunning && answers == 1 && runningChanges.size() == 2) {
            runningAfterHandler = list->isRunning();
            source->retrieveMoreDownloads();
        }
    });
    source->retrieveMoreDownloads();
    QVERIFY(list->isRunning());
    // The second request during the same parse; both share the single answer that follows.
    source->retrieveMoreDownloads();
    QTRY_COMPARE_WITH_TIMEOUT(answers, 2, 20000);
    QVERIFY(runningAtAnswer);
    QVERIFY(!runningAfterHandler);
    QTRY_VERIFY(!list->isRunning());
    // One parse per answer: the handler's request added none.
    QCOMPARE(runningChanges, QList<bool>({true, false, true, false}));
    QCOMPARE(failed.code, 4);
    QCOMPARE(failed.source, std::string("msbatchdownload,576"));
    QCOMPARE(failed.description, std::string("site changed"));
    // The script writes the last letter as an escape, so this checks that non-ASCII text survives
    // the way from the script into the error report data.
    QCOMPARE(note, QString::fromUtf8("café"));
    QCOMPARE(failedBatch, 0);
    QVERIFY(moreAfterFailure);
    // The failed page stays stored as the next one, so the retry asks for the same address and
    // nothing is skipped.
    QCOMPARE(pageAfterFailure, site.url("/flaky").toString());
    QCOMPARE(source->takeDownloads().downloads.size(), 1);
    QVERIFY(!source->hasMoreDownloads());
    QTRY_COMPARE(site.requestsTo("/report"), 1);
    QCOMPARE(asked.size(), 1);
    // The report names the list's own page, not "/flaky", the page whose parse failed.
    QCOMPARE(asked.at(0).first, site.url("/l1"));
    QCOMPARE(asked.at(0).second, true);
    // Leaves time for a surplus answer or report before both counts are checked again.
    QTest::qWait(200);
    QCOMPARE(answers, 2);
    QCOMPARE(site.requestsTo("/report"), 1);
}

void tst_MsDownloads::format2List_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty title") << "" << "Untitled";
    // The colon and the question mark are removed and the rest, including the spaces, is kept.
    QTest::newRow("colon and question mark") << "Best: of? 2026" << "Best of 2026";
    // A title of 300 characters is cut to 248.
    QTest::newRow("long") << QString(300, 'x') << QString(248, 'x');
}

void tst_MsDownloads::format2List()
{
    QFETCH(QString, title);
    QFETCH(QString, stored);
    // The entries cover a full one, one without a title and one with nothing but an address. No
    // address of a next page is given, so the list ends after this answer.
    const QJsonObject playlist{
        {"_type", "playlist"},
        {"title", title},
        {"thumbnails", QJsonArray{QJsonObject{{"url", "SERVER/pl.jpg"}, {"width", 100}, {"height", 100}}}},
        {"entries", QJsonArray{QJsonObject{{"_type", "url"}, {"url", "SERVER/a"}, {"title", "A"}, {"duration", 3725}},
                               QJsonObject{{"_type", "url"}, {"url", "SERVER/b"}, {"duration", 90000}},
                               QJsonObject{{"_type", "url"}, {"url", "SERVER/c"}}}}};
    Site site({{"/pl", QString(QJsonDocument(playlist).toJson(QJsonDocument::Compact))}});
    QVERIFY(site.rig.started);
    auto list = site.list("/pl");
    auto source = list->newDownloadsSource();
    QSignalSpy finished(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads);
    QCOMPARE(queryInfo(*list).code, 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(list->info().title, stored);
    QCOMPARE(list->info().desc->previewImageUrl.path(), QString("/pl.jpg"));
    QVERIFY(!source->hasMoreDownloads());
    const auto found = source->takeDownloads().downloads;
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).desc->title, QString("A"));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    QCOMPARE(found.at(0).desc->mediaDurationHr, QString("01:02:05"));
    // 90000 seconds are 25 hours, more than a day, and give no duration text at all.
    QCOMPARE(found.at(1).desc->mediaDurationHr, QString());
    // An entry with neither title nor duration is still offered, as its address is enough.
    QCOMPARE(found.at(2).source.url.path(), QString("/c"));
}

void tst_MsDownloads::sourceContract_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("more");
    // Each row names the list's first page, which is loaded before the contract is checked; more
    // tells whether a further page is known at that point.
    QTest::newRow("next page") << QByteArray("/l1") << true;
    QTest::newRow("failed page") << QByteArray("/l2") << true;
    QTest::newRow("nothing left") << QByteArray("/l3") << false;
}

void tst_MsDownloads::sourceContract()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, more);
    // "/l1" leads to a good last page, "/l2" to a page that fails each time, and "/l3" to nothing,
    // so the contract is checked for a success, a failure and an immediate answer.
    Site site({{"/l1", QString(legacyPage(legacyVideo("1"), "SERVER/l3"))},
               {"/l2", QString(legacyPage(legacyVideo("1"), "SERVER/failing"))},
               {"/l3", QString(legacyPage(legacyVideo("2"), ""))}});
    QVERIFY(site.rig.started);
    auto list = site.list(first);
    QCOMPARE(queryInfo(*list).code, 0);
    auto source = list->newDownloadsSource();
    // Throws away the first page's downloads, so the contract check starts from an emptied source.
    source->takeDownloads();
    QCOMPARE(source->hasMoreDownloads(), more);
    // The check returns a text describing what was broken; an empty one means the contract holds.
    QCOMPARE(checkNewDownloadsSourceContract(*source, 20000), QString());
}

void tst_MsDownloads::libraryOffersNoModule()
{
    using Entry = AbstractDownloadModuleEntry* (*)(int);
    QLibrary library(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsmedia.so");
    // resolve() loads the library if needed and returns null on failure, which is why the next
    // check prints the library's error text.
    const auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
    QVERIFY2(entry, qPrintable(library.errorString()));
    // The entry point answers to 53 alone; the numbers on either side of it must give null.
    QCOMPARE(entry(52), nullptr);
    QCOMPARE(entry(54), nullptr);
    AbstractDownloadModuleEntry* provider = entry(53);
    QVERIFY(provider);
    // Repeated calls return the same object, which the pointer comparison further down relies on.
    QCOMPARE(entry(53), provider);
    QVERIFY(provider->uniqueIds().isEmpty());
    QVERIFY(!provider->createModule("downloadsweb", {}, nullptr));

    // The engine's loader, over this library beside the web module, finds only the web module.
    QTemporaryDir libs;
    for (const QString name : {"libdownloadsweb.so", "libdownloadsmedia.so"})
        QFile::link(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, libs.filePath(name));
    AbstractDownloadsModulesInSharedLibsCollection collection(libs.path());
    QStringList uids;
    bool ours = false;
    for (AbstractDownloadsModulesProvider* p : collection.providers()) {
        uids << p->uniqueIds();
        // The link leads to the library already loaded in this process, so its entry returns the
        // same pointer. Finding it proves that the library was loaded and asked, and not merely
        // skipped for offering no uids.
        ours = ours || p == provider;
    }
    QVERIFY(ours);
    QCOMPARE(uids, QStringList{"downloadsweb"});
}

// Provides main() with an application object and runs the slots. The moc output is included after
// it because classes with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(tst_MsDownloads)
#include "tst_msdownloads.moc"
