/*
 * Runs the media and batch page parsers against a small generated script plug-in and checks what
 * they report through finished. The plug-in picks its answer by the path of the page and counts
 * its runs, so a test can prove whether a result came from the script or from the cache the two
 * parsers share. parseAndWait turns one parse into an Outcome, and pluginRuns reads the counter
 * from the engine. The last two tests need no script: they drive the cookie resolver with a
 * provider that answers only on command, covering queries, time limit, cancelling and a destroyed
 * provider.
 */
#include "inet/qt/download/abstractnetworkcookiesprovider.h"
#include "mediafixtures.h"
#include "qtmsbatchvideoparser.h"
#include "qtmsjsenginehost.h"
#include "qtmsjsenginemanager.h"
#include "qtmsjsparsercachedresults.h"
#include "qtmsparsercookiesresolver.h"
#include "qtmsvideoparser.h"
#include "scriptplugin.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// This document has no _type, unlike the list below, and is expected to be read as a single video.
const QByteArray kMedia = R"({"title":"M","formats":[{"url":"https://cdn.example/m.mp4","ext":"mp4"}]})";
const QByteArray kList = R"({"_type":"playlist","title":"P","entries":[{"_type":"url","url":"https://site.example/a"},
    {"_type":"url","url":"https://site.example/b"}]})";

// A plug-in whose both parsers answer by the page's path and count their runs.
// "/silent" never answers; "/reject" fails in the script.
QByteArray pageParsersPlugin()
{
    // The later entries are answers that must fail. "/deep" opens 50000 arrays to test the nesting
    // limit, "/cut" is a good document without its last two characters, "/text-numbers" has a
    // number where a name is expected, and "/huge" swaps a size that fits 64 bits for a
    // twenty-digit one that does not.
    QJsonObject answers{{"/media", QString(kMedia)},
                        {"/list", QString(kList)},
                        {"/legacy-media", QString(mediafixtures::read("legacy_ok_items_array.json"))},
                        {"/legacy-list", QString(mediafixtures::read("batch_ok_two_videos.json"))},
                        {"/array", "[1,2]"},
                        {"/not-json", "{\"title\":"},
                        {"/deep", QString(QByteArray(50000, '['))},
                        {"/cut", QString(mediafixtures::read("batch_ok_two_videos.json").chopped(2))},
                        {"/text-numbers", R"({"channel_info":{"name":5,"icon_url":""},"videos":[],"url_more":""})"},
                        {"/huge", QString(mediafixtures::read("legacy_ok_size_64bit.json"))
                                      .replace("5000000000", "99999999999999999999")}};
    // The answers are pasted in as an object literal, with the JSON writer escaping the quotes
    // inside them. runs is a global, so it can be read from outside, and it is raised before the
    // path is looked at, so silent and rejected pages count too.
    return "var runs = 0;\nvar answers = " + QJsonDocument(answers).toJson(QJsonDocument::Compact) + ";\n"
           "function answer(request) {\n"
           "  runs++;\n"
           "  var path = request.url.replace(/^https:\\/\\/site\\.example/, '');\n"
           "  if (path === '/silent') return new Promise(function() {});\n"
           "  if (path === '/reject') return Promise.reject('site changed');\n"
           "  return Promise.resolve(answers[path]);\n"
           "}\n"
           "var msParser = { parse: answer };\nvar msBatchVideoParser = { parse: answer };\n";
}

// The empty weak pointers take the place of services, such as network access and Python, that the
// scripts in these tests do not call.
QSharedPointer<QtMsJsEngineManager> parsersManager(const ScriptPlugin& plugin)
{
    return QSharedPointer<QtMsJsEngineManager>::create(
        3, 6, plugin.loadedProvider(), QWeakPointer<AbstractNetworkAccessChief>(),
        QWeakPointer<AbstractDownloadsSimpleFactory>(), QWeakPointer<AbstractDownloadsNetworkRequestsLogger>(),
        QWeakPointer<QtPythonManager>(), QWeakPointer<QtDenoManager>(),
        QWeakPointer<QtAppSystemDefaultUserAgentManager>(), QWeakPointer<QtAppSystemDefaultWebBrowserManager>(),
        QWeakPointer<QtCloneableObject>(), plugin.root(), QStringList(), false, "[Plugin u]: ", QString());
}

// Holds the arguments of the first finished signal. count is the number of signals seen, so 0
// means no answer came in time and 2 means the parser spoke twice.
struct Outcome
{
    AbstractError error;
    bool isParseError = false;
    QString report;
    int count = 0;
};

Outcome parseAndWait(QtMsAbstractParser& parser, const QString& path)
{
    QSignalSpy finished(&parser, &QtMsAbstractParser::finished);
    parser.parse(QUrl("https://site.example" + path), {}, 1, "UA", false);
    // A cached result is reported inside parse(), and waiting after that would spend the full five
    // seconds on a second signal. So the wait starts only if nothing has arrived yet.
    if (finished.isEmpty())
        finished.wait(5000);
    // Gives a surplus signal time to arrive, so that count can reveal it.
    QTest::qWait(20);
    Outcome o;
    o.count = int(finished.size());
    if (!finished.isEmpty()) {
        o.error = finished.at(0).at(0).value<AbstractError>();
        o.isParseError = finished.at(0).at(1).toBool();
        o.report = finished.at(0).at(2).toString();
    }
    return o;
}

// Reads the script's own run counter, or returns -1 if no engine arrives within five seconds. The
// count is meaningful because the manager hands over the engine the parsers used.
int pluginRuns(QtMsJsEngineManager& manager)
{
    QSharedPointer<QtMsJsEngineHost> engine;
    // Connected before the request below, so an engine delivered inside the call is not missed.
    auto c = QObject::connect(&manager, &QtMsJsEngineManager::jsEngine,
                              [&](QSharedPointer<QtMsJsEngineHost> e, AbstractError) { engine = e; });
    manager.acquireJsEngine();
    QElapsedTimer waited;
    waited.start();
    while (!engine && waited.elapsed() < 5000)
        QTest::qWait(10);
    // The lambda writes to a local variable, so the connection must be gone before the function
    // returns.
    QObject::disconnect(c);
    return engine ? engine->evaluate("runs").toInt() : -1;
}

// Answers whatever the test tells it to, for any caller.
class RecordingCookiesProvider : public AbstractNetworkCookiesProvider
{
    Q_OBJECT
public:
    QList<QUrl> queries;
    // Only notes the address. The resolver stays waiting until the test calls answer(), which lets
    // a test place other events in between.
    void queryForUrl(const QUrl& url) override { queries << url; }
    void answer(const QUrl& url, const QList<QNetworkCookie>& cookies, int code = 0)
    {
        // With a non-zero code the cookies are still sent next to the error, so a test can see
        // that the receiver ignores them.
        emit cookiesForUrl(url, cookies, "test", code ? AbstractError(code, "GenericError", "t,1") : AbstractError());
    }
};

QList<QNetworkCookie> someCookies()
{
    return {QNetworkCookie("sid", "1"), QNetworkCookie("lang", "fr")};
}

} // namespace

class tst_MsPageParsers : public QObject
{
    Q_OBJECT

private slots:
    // The type must be known to the meta-object system before a signal spy can record it or a
    // queued connection can carry it.
    void initTestCase() { qRegisterMetaType<AbstractError>(); }
    void answers_data();
    void answers();
    void otherKindGoesThroughTheCache();
    void oneRequestOneAnswer();
    void withoutManagerOrEngine();
    void resolverPassesOrQueries();
    void resolverWaitEnds();
};

// Each page of the fixture plug-in read by one kind of parser.
void tst_MsPageParsers::answers_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("path");
    // The beginning of the expected error source; an empty text means that the parse must succeed.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("isParseError");
    QTest::addColumn<bool>("legacy");
    QTest::newRow("media") << false << "/media" << "" << false << false;
    QTest::newRow("list") << true << "/list" << "" << false << false;
    QTest::newRow("legacy media") << false << "/legacy-media" << "" << false << true;
    QTest::newRow("legacy page") << true << "/legacy-list" << "" << false << true;
    // An earlier-format document of the wrong kind fails as unreadable in format2_tools. It is not
    // recognised as the other kind, as the newer documents in otherKindGoesThroughTheCache are.
    QTest::newRow("legacy page to the media parser") << false << "/legacy-list" << "format2_tools," << true << false;
    QTest::newRow("legacy media to the batch parser") << true << "/legacy-media" << "format2_tools," << true << false;
    // Six unreadable answers go to both parsers, which makes twelve rows, because neither may
    // accept what the other refuses.
    for (const char* path : {"/array", "/not-json", "/deep", "/cut", "/text-numbers", "/huge"}) {
        QTest::newRow(qPrintable(QStringLiteral("media %1").arg(path)))
            << false << path << "format2_tools," << true << false;
        QTest::newRow(qPrintable(QStringLiteral("batch %1").arg(path)))
            << true << path << "format2_tools," << true << false;
    }
    // A rejected promise is reported by the engine, yet it still counts as a parse error.
    QTest::newRow("script rejects") << false << "/reject" << "qtmsjsengine," << true << false;
}

void tst_MsPageParsers::answers()
{
    QFETCH(bool, batch);
    QFETCH(QString, path);
    QFETCH(QString, source);
    QFETCH(bool, isParseError);
    QFETCH(bool, legacy);
    ScriptPlugin plugin({{"p.js", pageParsersPlugin()}});
    auto manager = parsersManager(plugin);
    auto cache = QSharedPointer<QtMsJsParserCachedResults>::create();
    // Both parsers are built though only one of them parses, so the checks after an error can read
    // either without a special case.
    QtMsVideoParser media(manager, cache);
    QtMsBatchVideoParser list(manager, cache);
    QtMsAbstractParser& parser = batch ? static_cast<QtMsAbstractParser&>(list) : media;
    const Outcome o = parseAndWait(parser, path);
    QCOMPARE(o.count, 1);
    // Any text starts with an empty one, so the first half alone would accept an unexpected error.
    // The second half ties an empty source to code 0 in both directions.
    QVERIFY2(QString::fromStdString(o.error.source).startsWith(source) && source.isEmpty() == (o.error.code == 0),
             o.error.source.c_str());
    QCOMPARE(o.isParseError, isParseError);
    QCOMPARE(batch ? list.isLegacyFormat() : media.isLegacyFormat(), legacy);
    if (o.error.code != 0) {
        // Nothing half-read is left to use.
        QVERIFY(list.batchVideoInfo().videos.items.empty() && list.batchVideoInfo().channel_info.name.empty());
        QVERIFY(media.videoInfo().urlsList.items.empty());
        // After a failure the type has to be back at 0, so that a caller cannot take a partly read
        // result for a video or a playlist.
        QCOMPARE(int(batch ? list.parseResult().type : media.parseResult().type), 0);
        return;
    }
    // Earlier-format results are kept in batchVideoInfo() or videoInfo(), newer ones in
    // parseResult(), so each combination is read from its own place.
    if (legacy && batch) {
        QCOMPARE(list.batchVideoInfo().videos.items.size(), std::size_t(2));
        QCOMPARE(list.batchVideoInfo().url_more, std::string("https://site.example/list?page=2"));
    } else if (legacy) {
        QCOMPARE(media.videoInfo().urlsList.items.size(), std::size_t(2));
    } else if (batch) {
        QCOMPARE(int(list.parseResult().type), int(MsFormat2::ParseResult::Playlist));
        QCOMPARE(list.parseResult().playlist.entries.size(), 2);
    } else {
        QCOMPARE(int(media.parseResult().type), int(MsFormat2::ParseResult::Video));
    }
}

// A parser that meets the other kind of page leaves it to the other parser,
// which then runs no script; with no cache nothing is kept.
void tst_MsPageParsers::otherKindGoesThroughTheCache()
{
    ScriptPlugin plugin({{"p.js", pageParsersPlugin()}});
    auto manager = parsersManager(plugin);
    auto cache = QSharedPointer<QtMsJsParserCachedResults>::create();
    const QUrl listUrl("https://site.example/list");

    QtMsVideoParser media(manager, cache);
    // This is the only script run for the list. The media parser cannot use a playlist, so it
    // reports an error but leaves the parsed result in the cache under the address and kind.
    Outcome o = parseAndWait(media, "/list");
    QCOMPARE(o.error.code, 7);
    QCOMPARE(o.error.category, std::string("GenericError"));
    QCOMPARE(o.error.source, std::string("qtmsvideoparser,38"));
    QVERIFY(o.isParseError);
    QVERIFY(cache->contains(listUrl, MsFormat2::ParseResult::Playlist));

    QtMsBatchVideoParser list(manager, cache);
    QSignalSpy finished(&list, &QtMsAbstractParser::finished);
    // Called directly and not through parseAndWait, because the next check must come before the
    // event loop has had a chance to run.
    list.parse(listUrl, {}, 1, "UA", false);
    QCOMPARE(finished.size(), 1); // inside the call
    QCOMPARE(finished.at(0).at(0).value<AbstractError>().code, 0);
    QVERIFY(!finished.at(0).at(1).toBool());
    QVERIFY(!list.isLegacyFormat());
    QCOMPARE(list.parseResult().playlist.entries.size(), 2);
    // Taking the result removes it, so it serves one parser and a later parse of the page runs the
    // script again.
    QVERIFY(!cache->contains(listUrl, MsFormat2::ParseResult::Playlist));
    QCOMPARE(pluginRuns(*manager), 1);

    // The other way round: a single media met by the batch parser.
    QtMsBatchVideoParser list2(manager, cache);
    o = parseAndWait(list2, "/media");
    QCOMPARE(o.error.source, std::string("qtmsbatchvideoparser,66"));
    QCOMPARE(o.error.code, 7);
    QtMsVideoParser media2(manager, cache);
    QCOMPARE(parseAndWait(media2, "/media").error.code, 0);
    QCOMPARE(media2.parseResult().video.title, QString("M"));
    // One run for the list and one for the media: media2 took its result from the cache.
    QCOMPARE(pluginRuns(*manager), 2);

    // Without a cache the error is the same, but the playlist is dropped; the shared cache of the
    // other parsers must stay untouched.
    QtMsVideoParser uncached(manager, nullptr);
    QCOMPARE(parseAndWait(uncached, "/list").error.source, std::string("qtmsvideoparser,38"));
    QVERIFY(!cache->contains(listUrl, MsFormat2::ParseResult::Playlist));
}

// One parse per parser, finished only by the answer to its own request id.
void tst_MsPageParsers::oneRequestOneAnswer()
{
    ScriptPlugin plugin({{"p.js", pageParsersPlugin()}});
    auto manager = parsersManager(plugin);
    QtMsVideoParser parser(manager, nullptr);
    QSignalSpy finished(&parser, &QtMsAbstractParser::finished);
    // The script leaves this promise open, so the parser stays busy for as long as the test needs.
    parser.parse(QUrl("https://site.example/silent"), {}, 1, "UA", false);
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    // A second parse on a busy parser is ignored: it sends no signal, and the run count of 1 below
    // shows that the script was not called for it.
    parser.parse(QUrl("https://site.example/media"), {}, 1, "UA", false);
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    QCOMPARE(pluginRuns(*manager), 1);

    // The test fetches the engine in order to emit its signal by hand, standing in for the
    // script's answer with request ids of its choice.
    QSharedPointer<QtMsJsEngineHost> engine;
    connect(manager.data(), &QtMsJsEngineManager::jsEngine, this,
            [&](QSharedPointer<QtMsJsEngineHost> e, AbstractError) { engine = e; });
    manager->acquireJsEngine();
    QTRY_VERIFY(engine);
    // The parser holds request 1.
    emit engine->parseMsPageFinished(2, QString(kMedia), QString(), AbstractError(), false);
    emit engine->parseMsPageFinished(0, QString(kMedia), QString(), AbstractError(), false);
    QVERIFY(finished.isEmpty());
    // Only the matching id ends the parse, even though the two answers before it carried the same
    // valid media. The report text is handed on unchanged.
    emit engine->parseMsPageFinished(1, QString(kMedia), "{\"r\":1}", AbstractError(), false);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(2).toString(), QString("{\"r\":1}"));
    // A repeated answer with the right id comes too late. It sends no signal and does not replace
    // the result, which stays a video although this answer is a playlist.
    emit engine->parseMsPageFinished(1, QString(kList), QString(), AbstractError(), false);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(int(parser.parseResult().type), int(MsFormat2::ParseResult::Video));
}

void tst_MsPageParsers::withoutManagerOrEngine()
{
    // With no manager there is nothing to run a script, yet the parser still has to send finished
    // once, or its caller would wait forever. The error is not marked as a parse error, which
    // separates a setup problem from an unreadable page.
    QtMsVideoParser parser(nullptr, nullptr);
    const Outcome o = parseAndWait(parser, "/media");
    QCOMPARE(o.count, 1);
    QCOMPARE(o.error.code, 2);
    QCOMPARE(o.error.source, std::string("qtmsabstractparser,47"));
    QVERIFY(!o.isParseError);

    // A plug-in whose code throws: the manager's error, not a parse error.
    ScriptPlugin broken({{"p.js", QByteArray("throw new Error('broken');")}});
    auto manager = parsersManager(broken);
    QtMsBatchVideoParser list(manager, nullptr);
    const Outcome b = parseAndWait(list, "/list");
    QCOMPARE(b.count, 1);
    QVERIFY(b.error.code != 0);
    QCOMPARE(b.error.category, std::string("QtJSEngineError"));
    QVERIFY(!b.isParseError);
}

void tst_MsPageParsers::resolverPassesOrQueries()
{
    auto provider = QSharedPointer<RecordingCookiesProvider>::create();
    const QUrl page("https://site.example/v/1");
    {
        QtMsParserCookiesResolver resolver(provider);
        QSignalSpy ready(&resolver, &QtMsParserCookiesResolver::ready);
        // Cookies already given are passed on at once even when asking is allowed. The next call
        // has none but forbids asking, so it gets an empty list at once. Neither may reach the
        // provider.
        resolver.resolve(page, someCookies(), true);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(1).value<QList<QNetworkCookie>>(), someCookies());
        resolver.resolve(page, {}, false);
        QCOMPARE(ready.size(), 2);
        QVERIFY(ready.at(1).at(1).value<QList<QNetworkCookie>>().isEmpty());
        QVERIFY(provider->queries.isEmpty());
    }
    // A shared provider's answers to other downloads are not ours.
    QtMsParserCookiesResolver resolver(provider);
    QSignalSpy ready(&resolver, &QtMsParserCookiesResolver::ready);
    resolver.resolve(page, {}, true);
    QCOMPARE(provider->queries, QList<QUrl>{page});
    QVERIFY(ready.isEmpty());
    // The answer is matched by its address, so this one must leave the resolver waiting.
    provider->answer(QUrl("https://other.example/"), someCookies());
    QVERIFY(ready.isEmpty());
    provider->answer(page, someCookies());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toUrl(), page);
    QCOMPARE(ready.at(0).at(1).value<QList<QNetworkCookie>>(), someCookies());
    // The wait ended with the first answer, so a repeated one for the same page is ignored.
    provider->answer(page, {});
    QCOMPARE(ready.size(), 1);
    // An error with cookies gives none.
    resolver.resolve(page, {}, true);
    provider->answer(page, someCookies(), 5);
    QCOMPARE(ready.size(), 2);
    QVERIFY(ready.at(1).at(1).value<QList<QNetworkCookie>>().isEmpty());

    // An answer from the provider's own thread arrives queued.
    QThread thread;
    thread.start();
    // An object can only be pushed to another thread from the one it lives in, so this has to
    // happen here, before the provider is used from the new thread.
    provider->moveToThread(&thread);
    resolver.resolve(page, {}, true);
    // The provider is the context object, so the lambda runs in its thread. The signal then
    // reaches the resolver once this thread's event loop runs, which is why the next check polls.
    QMetaObject::invokeMethod(provider.data(), [&] { provider->answer(page, someCookies()); });
    QTRY_COMPARE(ready.size(), 3);
    QCOMPARE(ready.at(2).at(1).value<QList<QNetworkCookie>>(), someCookies());
    // A QThread must not be destroyed while it runs, so the loop is ended and waited for before
    // the local object goes out of scope.
    thread.quit();
    thread.wait();
}

void tst_MsPageParsers::resolverWaitEnds()
{
    const QUrl page("https://site.example/v/1");
    // The time limit, through the timer the test hands in.
    auto provider = QSharedPointer<RecordingCookiesProvider>::create();
    // The test keeps the pointer so that it can read and shorten the time limit.
    auto* timer = new QTimer;
    QtMsParserCookiesResolver timed(provider, nullptr, timer);
    QSignalSpy timedReady(&timed, &QtMsParserCookiesResolver::ready);
    timed.resolve(page, {}, true);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 160000);
    // Restarts the running timer at one millisecond, so the timeout is reached without waiting the
    // real 160 seconds.
    timer->start(1);
    QTRY_COMPARE(timedReady.size(), 1);
    QVERIFY(timedReady.at(0).at(1).value<QList<QNetworkCookie>>().isEmpty());
    // The timeout has already ended the wait with an empty list, so the late answer changes
    // nothing.
    provider->answer(page, someCookies());
    QCOMPARE(timedReady.size(), 1);

    // Cancelled: neither a late answer nor the timer speaks.
    auto* timer2 = new QTimer;
    QtMsParserCookiesResolver cancelled(provider, nullptr, timer2);
    QSignalSpy cancelledReady(&cancelled, &QtMsParserCookiesResolver::ready);
    cancelled.resolve(page, {}, true);
    cancelled.cancel();
    QVERIFY(!timer2->isActive());
    provider->answer(page, someCookies());
    // Cancelling has stopped the timer. It is started again by hand to show that even a timeout
    // produces no signal after that.
    timer2->start(1);
    QTest::qWait(30);
    QVERIFY(cancelledReady.isEmpty());

    // The provider destroyed mid-wait, or gone before: an empty list at once.
    QtMsParserCookiesResolver waiting(provider);
    QSignalSpy waitingReady(&waiting, &QtMsParserCookiesResolver::ready);
    waiting.resolve(page, {}, true);
    // This must drop the last strong reference: the check depends on the resolvers not keeping the
    // provider alive. Its destruction ends the wait inside this call, without the event loop.
    provider.reset();
    QCOMPARE(waitingReady.size(), 1);
    QVERIFY(waitingReady.at(0).at(1).value<QList<QNetworkCookie>>().isEmpty());
    // With the provider gone there is nobody to ask, so the empty list comes at once and not after
    // the time limit.
    waiting.resolve(page, {}, true);
    QCOMPARE(waitingReady.size(), 2);
}

// The moc output below has to follow both Q_OBJECT classes defined in this source file, the cookie
// provider and the test itself.
QTEST_MAIN(tst_MsPageParsers)
#include "tst_mspageparsers.moc"
