#include "app/qt/abstracterrorserializedtext.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "qtmsjsengine.h"
#include "qtmsjsenginehost.h"
#include "qtmsjsenginemanager.h"
#include "qtmsjsparsercachedresults.h"
#include "scriptplugin.h"
#include "webrig.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
using Files = QList<std::pair<QString, QByteArray>>;

QStringList codeTexts(const QtMsJsParserCodeProvider& provider)
{
    QStringList texts;
    for (const auto& item : provider.codeItems())
        texts << item.code;
    return texts;
}

AbstractError acquireAndWait(QtMsJsParserCodeProvider& provider, bool force)
{
    QSignalSpy finished(&provider, &QtMsJsParserCodeProvider::finished);
    provider.acquire(force);
    if (finished.isEmpty() && !finished.wait(20000))
        return AbstractError(-1, "timeout", "");
    return finished.at(0).at(0).value<AbstractError>();
}

struct Acquired
{
    QSharedPointer<QtMsJsEngineHost> engine;
    AbstractError error;
};

Acquired acquireEngine(QtMsJsEngineManager& manager)
{
    QSignalSpy answer(&manager, &QtMsJsEngineManager::jsEngine);
    manager.acquireJsEngine();
    if (answer.isEmpty() && !answer.wait(20000))
        return {{}, AbstractError(-1, "timeout", "")};
    return {answer.at(0).at(0).value<QSharedPointer<QtMsJsEngineHost>>(), answer.at(0).at(1).value<AbstractError>()};
}

QSharedPointer<QtMsJsEngineManager> managerOver(QSharedPointer<QtMsJsParserCodeProvider> provider,
                                                QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                                bool periodic = false)
{
    return QSharedPointer<QtMsJsEngineManager>::create(3, 6, provider, QWeakPointer<AbstractNetworkAccessChief>(),
                                                       factory, QWeakPointer<AbstractDownloadsNetworkRequestsLogger>(),
                                                       QWeakPointer<QtPythonManager>(), QWeakPointer<QtDenoManager>(),
                                                       QWeakPointer<QtAppSystemDefaultUserAgentManager>(),
                                                       QWeakPointer<QtAppSystemDefaultWebBrowserManager>(),
                                                       QWeakPointer<QtCloneableObject>(), QString(), QStringList(),
                                                       periodic, "[Plugin u]: ", QString());
}
}

class tst_msjsscripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<AbstractError>(); }
    void providerKeepsListOrder();
    void failedLoadLeavesNoItems();
    void managerReusesAndReloads();
    void periodicReload();
    void syntaxErrorAnswersNullEachTime();
    void scriptDownloads();
    void engineOnItsOwnThread();
    void cachedResults();
};

void tst_msjsscripts::providerKeepsListOrder()
{
    WebRig rig;
    QVERIFY(rig.started);
    WwwTestServer server;
    // The first remote file stops last.
    server.serveFile("/b.js", "var b = 2; // " + QByteArray(3000, 'x'), 100);
    server.serveFile("/d.js", "var d = 4;");
    ScriptPlugin plugin(Files{{"a.js", "var a = 1;"}, {"c.js", "var c = 3;"}});
    const QList<QUrl> urls{plugin.urls().at(0), QUrl(QString::fromLatin1(server.url("/b.js"))), plugin.urls().at(1),
                           QUrl(QString::fromLatin1(server.url("/d.js")))};
    QtMsJsParserCodeProvider provider(urls, rig.factory);
    QSignalSpy finished(&provider, &QtMsJsParserCodeProvider::finished);
    provider.acquire(false);
    QVERIFY(provider.codeItems().isEmpty());
    provider.acquire(false);
    QVERIFY(finished.wait(20000));
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<AbstractError>().code, 0);
    const QStringList texts = codeTexts(provider);
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(0), QString("var a = 1;"));
    QVERIFY(texts.at(1).startsWith("var b = 2;"));
    QCOMPARE(texts.at(2), QString("var c = 3;"));
    QCOMPARE(texts.at(3), QString("var d = 4;"));
    QCOMPARE(provider.codeItems().at(0).name, plugin.path("a.js"));
    for (const AbstractDownloadPersistentInfo& record : rig.factory->records)
        QCOMPARE(record.flags & 0x60000, quint64(0x60000));

    // Loaded code answers at once; a forced reload fetches again.
    const qsizetype requests = server.requests().size();
    QCOMPARE(acquireAndWait(provider, false).code, 0);
    QCOMPARE(server.requests().size(), requests);
    QCOMPARE(acquireAndWait(provider, true).code, 0);
    QCOMPARE(server.requests().size(), requests + 2);

    // The manager's engine evaluates them in that order.
    auto manager = managerOver(QSharedPointer<QtMsJsParserCodeProvider>(&provider, [](QtMsJsParserCodeProvider*) {}),
                               rig.factory);
    const Acquired got = acquireEngine(*manager);
    QVERIFY(got.engine);
    QCOMPARE(got.engine->evaluate("[a, b, c, d].join()").toString(), QString("1,2,3,4"));
}

void tst_msjsscripts::failedLoadLeavesNoItems()
{
    WebRig rig;
    QVERIFY(rig.started);
    WwwTestServer server;
    server.serveFile("/ok.js", "var ok = 1;");
    ScriptPlugin plugin(Files{{"a.js", "var a = 1;"}});
    {
        QtMsJsParserCodeProvider provider({plugin.urls().at(0), QUrl(QString::fromLatin1(server.url("/missing.js")))},
                                          rig.factory);
        QCOMPARE(acquireAndWait(provider, false).code, 404);
        QVERIFY(provider.codeItems().isEmpty());
    }
    // A missing local file after a good one: nothing kept, so the next
    // acquire tries again instead of answering with half the code.
    QtMsJsParserCodeProvider provider({plugin.urls().at(0), QUrl::fromLocalFile(plugin.path("gone.js"))}, rig.factory);
    const AbstractError error = acquireAndWait(provider, false);
    QCOMPARE(error.category, std::string("QtFileError"));
    QCOMPARE(error.source, std::string("qtmsjsparsercodeprovider,69"));
    QVERIFY(provider.codeItems().isEmpty());
    QCOMPARE(acquireAndWait(provider, false).source, std::string("qtmsjsparsercodeprovider,69"));

    QtMsJsParserCodeProvider none({}, rig.factory);
    QCOMPARE(acquireAndWait(none, false).source, std::string("qtmsjsparsercodeprovider,55"));
    QtMsJsParserCodeProvider noFactory({QUrl(QString::fromLatin1(server.url("/ok.js")))}, {});
    QCOMPARE(acquireAndWait(noFactory, false).source, std::string("qtmsjsparsercodeprovider,94"));
}

void tst_msjsscripts::managerReusesAndReloads()
{
    WebRig rig;
    QVERIFY(rig.started);
    WwwTestServer server;
    server.serveFile("/p.js", "var msParser = {};");
    auto provider = QSharedPointer<QtMsJsParserCodeProvider>::create(
        QList<QUrl>{QUrl(QString::fromLatin1(server.url("/p.js")))}, rig.factory);
    auto manager = managerOver(provider, rig.factory);

    Acquired first = acquireEngine(*manager);
    QVERIFY(first.engine);
    QCOMPARE(acquireEngine(*manager).engine, first.engine);
    QCOMPARE(server.requests().size(), 1);

    // Released: a new engine from the code already loaded.
    QPointer<QtMsJsEngineHost> old = first.engine.data();
    first.engine.reset();
    QVERIFY(!old);
    Acquired second = acquireEngine(*manager);
    QVERIFY(second.engine);
    QCOMPARE(server.requests().size(), 1);

    // A forced reload makes a new engine while a user holds the old one.
    manager->scheduleForceReloadJsCode();
    Acquired third = acquireEngine(*manager);
    QVERIFY(third.engine);
    QVERIFY(third.engine != second.engine);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(second.engine->evaluate("typeof msParser").toString(), QString("object"));
}

void tst_msjsscripts::periodicReload()
{
    ScriptPlugin plugin(Files{{"p.js", "var v = 1;"}});
    auto provider = QSharedPointer<QtMsJsParserCodeProvider>::create(plugin.urls(), QWeakPointer<AbstractDownloadsSimpleFactory>());
    QDateTime now = QDateTime::currentDateTimeUtc();
    provider->setClock([&now] { return now; });
    auto manager = managerOver(provider, {}, true);
    Acquired held = acquireEngine(*manager);
    QVERIFY(held.engine);
    const QDateTime loaded = provider->timeLoaded();
    QFile f(plugin.path("p.js"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("var v = 2;");
    f.close();

    now = loaded.addSecs(43199);
    Acquired kept = acquireEngine(*manager);
    QCOMPARE(kept.engine, held.engine);
    now = loaded.addSecs(43200);
    Acquired reloaded = acquireEngine(*manager);
    QVERIFY(reloaded.engine != held.engine);
    QCOMPARE(reloaded.engine->evaluate("v").toInt(), 2);
    QCOMPARE(provider->timeLoaded(), now);
}

void tst_msjsscripts::syntaxErrorAnswersNullEachTime()
{
    ScriptPlugin plugin(Files{{"p.js", "var msParser = {;"}});
    auto provider = QSharedPointer<QtMsJsParserCodeProvider>::create(plugin.urls(), QWeakPointer<AbstractDownloadsSimpleFactory>());
    auto manager = managerOver(provider, {});
    for (int i = 0; i < 2; ++i) {
        const Acquired got = acquireEngine(*manager);
        QVERIFY(!got.engine);
        QCOMPARE(got.error.category, std::string("QtJSEngineError"));
        QCOMPARE(got.error.source, std::string("qtmsjsengine,207"));
    }
    QFile f(plugin.path("p.js"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("var msParser = {};");
    f.close();
    manager->scheduleForceReloadJsCode();
    QVERIFY(acquireEngine(*manager).engine);
}

void tst_msjsscripts::scriptDownloads()
{
    WebRig rig;
    QVERIFY(rig.started);
    WwwTestServer server;
    server.route("/page", [](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.headers = {{"Set-Cookie", "sid=xyz; Path=/"}, {"Content-Type", "text/html"}};
        r.body = "<html>page</html>";
        return r;
    });
    const QByteArray parser =
        "var msParser = { parse: function(request) {"
        "  if (request.url === 'bad') {"
        "    var d = qtJsDownloadsFactory.create(); var seen = '';"
        "    d.finished.connect(function() { seen = d.error; }); d.start();"
        "    return Promise.resolve(seen); }"
        "  return downloadUrlAsUtf8Text(request.url, 'a=1\\nb=2',"
        "      [{key: 'X-One', value: '1'}, {key: 'X-Two', value: '2'}], 'q=1')"
        "    .then(function(r) { return {body: r.body, cookies: r.cookies}; },"
        "          function(e) { return Promise.reject(e); }); } };";
    ScriptPlugin plugin(Files{{"p.js", parser}});
    QtMsJsEngine engine(3, 6, {}, rig.factory, {}, plugin.loadedProvider(), {}, {}, {}, {}, {}, plugin.root(), {}, "",
                        "");
    QVERIFY(!engine.initialize().isError());
    QSignalSpy finished(&engine, &QtMsJsEngine::parseMsPageFinished);
    engine.parseMsPage(1, false, QString::fromLatin1(server.url("/page")), {}, -1, "", false);
    QVERIFY(finished.wait(20000));
    const QJsonObject answer = QJsonDocument::fromJson(finished.at(0).at(1).toString().toUtf8()).object();
    QCOMPARE(answer.value("body").toString(), QString("<html>page</html>"));
    QVERIFY2(answer.value("cookies").toString().split('\n').contains("sid=xyz"),
             qPrintable(answer.value("cookies").toString()));
    const WwwTestServer::Request request = server.requests().last();
    QCOMPARE(request.headers.value("x-one"), QByteArray("1"));
    QCOMPARE(request.headers.value("x-two"), QByteArray("2"));
    QVERIFY2(request.headers.value("cookie").contains("a=1") && request.headers.value("cookie").contains("b=2"),
             request.headers.value("cookie").constData());
    QCOMPARE(request.body, QByteArray("q=1"));
    QCOMPARE(rig.factory->records.size(), 1);
    QCOMPARE(rig.factory->records.first().flags & 0x40200, quint64(0x40200));

    finished.clear();
    engine.parseMsPage(2, false, "bad", {}, -1, "", false);
    QVERIFY(!finished.isEmpty() || finished.wait(5000));
    QCOMPARE(finished.at(0).at(1).toString(), QString("Invalid url"));

    // A 404: a network error whose record is the web module's own.
    finished.clear();
    engine.parseMsPage(3, false, QString::fromLatin1(server.url("/none")), {}, -1, "", false);
    QVERIFY(finished.wait(20000));
    const AbstractError error = finished.at(0).at(3).value<AbstractError>();
    QCOMPARE(error.code, 404);
    QVERIFY(error.category != "QtMsJsEngine");
    QCOMPARE(finished.at(0).at(4).toBool(), false);
}

namespace {
QSharedPointer<QtMsJsEngineHost> startedHost(const ScriptPlugin& plugin, const WebRig& rig,
                                             std::chrono::milliseconds bound, std::chrono::milliseconds wait)
{
    const QSharedPointer<NetworkAccessChief> chief = rig.core.chief;
    const QWeakPointer<AbstractDownloadsSimpleFactory> factory = rig.factory;
    const auto code = plugin.loadedProvider()->codeItems();
    const QString root = plugin.root();
    auto host = QSharedPointer<QtMsJsEngineHost>::create(
        [=] {
            auto* engine = new QtMsJsEngine(3, 6, chief, factory, {}, {}, {}, {}, {}, {}, {}, root, {}, "[Plugin h]: ", "");
            engine->setCodeItems(code);
            return engine;
        },
        chief, QWeakPointer<QtCloneableObject>(), "[Plugin h]: ");
    host->setScriptCallLimit(bound);
    host->setAnswerWait(wait);
    QSignalSpy ready(host.data(), &QtMsJsEngineHost::ready);
    host->start();
    if (!ready.wait(20000) || ready.at(0).at(0).value<AbstractError>().isError())
        return {};
    return host;
}

QList<QVariantList> parsesOf(QtMsJsEngineHost& host, const QList<std::pair<int, QString>>& requests)
{
    QSignalSpy finished(&host, &QtMsJsEngineHost::parseMsPageFinished);
    for (const auto& [id, url] : requests)
        host.parseMsPage(id, false, url, {}, -1, "", false);
    QTest::qWaitFor([&] { return finished.size() >= requests.size(); }, 20000);
    return QList<QVariantList>(finished.begin(), finished.end());
}
} // namespace

// The engine runs on a thread of its own: the caller's thread, which runs
// the downloads, waits for a question's answer at most a short bound, and
// serves the script's downloads and proxy questions meanwhile.
void tst_msjsscripts::engineOnItsOwnThread()
{
    WebRig rig;
    QVERIFY(rig.started);
    WwwTestServer server;
    server.serveFile("/a", "first");
    server.serveFile("/b", "second");
    TestLogCapture log;
    ScriptPlugin plugin(Files{{"p.js",
        "var msParser = {"
        " isSupportedSource: function(u) { if (u.indexOf('hang') >= 0) for (;;) {} return u.indexOf('yes') >= 0; },"
        " supportedSourceCheckPriority: function() { return 7; },"
        " parse: function(request) {"
        "  if (request.url === 'proxy') return Promise.resolve(qtJsNetworkProxyMgr.proxyForUrl('http://s.example/') ? 'asked' : 'none');"
        "  return downloadUrlAsUtf8Text(request.url).then(function(r) { return r.body; }); } };"}});
    const auto host = startedHost(plugin, rig, std::chrono::milliseconds(1000), std::chrono::milliseconds(100));
    QVERIFY(host);

    // A well-behaved plug-in answers as it does on the caller's thread.
    QVERIFY(host->isSupportedSource(QUrl("https://s.example/yes"), false));
    QVERIFY(!host->isSupportedSource(QUrl("https://s.example/no"), false));
    QCOMPARE(host->supportedSourceCheckPriority(false), 7);

    // Parses whose scripts download through the caller's thread, two at once, and
    // one that asks the caller's thread for proxies: each answers under its id.
    const QList<QVariantList> parses = parsesOf(
        *host, {{1, QString::fromLatin1(server.url("/a"))}, {2, QString::fromLatin1(server.url("/b"))}, {3, "proxy"}});
    QCOMPARE(parses.size(), 3);
    QMap<int, QString> answers;
    for (const QVariantList& p : parses)
        answers.insert(p.at(0).toInt(), p.at(1).toString());
    QCOMPARE(answers, (QMap<int, QString>{{1, "first"}, {2, "second"}, {3, "asked"}}));

    // A hung question: "no" after the short wait, told once, while the script still runs;
    // until it ends the next questions are "no" at once; then the plug-in answers again.
    const QString noAnswer = "[QtMsJsEngineHost]: [Plugin h]: qtJsIsSupportedSource gave no answer within 100 ms";
    const QString overrun = "[Plugin h]: qtJsIsSupportedSource ran past 1000 ms and failed";
    QVERIFY(!host->isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(log.text().count(noAnswer), 1);
    QCOMPARE(log.text().count(overrun), 0);
    QVERIFY(!host->isSupportedSource(QUrl("https://s.example/yes"), false));
    QCOMPARE(host->supportedSourceCheckPriority(false), 0);
    QCOMPARE(log.text().count(noAnswer), 1);
    QTRY_COMPARE_WITH_TIMEOUT(log.text().count(overrun), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(host->isSupportedSource(QUrl("https://s.example/yes"), false), 20000);
    QCOMPARE(log.text().count(noAnswer), 1);

    // Released while its script hangs: the script is stopped, not waited out.
    auto hung = startedHost(plugin, rig, std::chrono::milliseconds(600000), std::chrono::milliseconds(50));
    QVERIFY(hung);
    QVERIFY(!hung->isSupportedSource(QUrl("https://s.example/hang"), false));
    hung.reset();
    QCOMPARE(log.text().count("ran past 600000 ms"), 0);
}

void tst_msjsscripts::cachedResults()
{
    QtMsJsParserCachedResults cache;
    const QUrl url("https://s.example/list");
    MsFormat2::ParseResult media;
    media.type = MsFormat2::ParseResult::Video;
    MsFormat2::ParseResult playlist;
    playlist.type = MsFormat2::ParseResult::Playlist;
    cache.cache(url, media);
    cache.cache(url, playlist);
    QVERIFY(cache.contains(url, MsFormat2::ParseResult::Video));
    QVERIFY(cache.contains(url, MsFormat2::ParseResult::Playlist));
    QCOMPARE(cache.takeInfo(url, MsFormat2::ParseResult::Video).type, MsFormat2::ParseResult::Video);
    QCOMPARE(cache.takeInfo(url, MsFormat2::ParseResult::Video).type, MsFormat2::ParseResult::None);
    QVERIFY(cache.contains(url, MsFormat2::ParseResult::Playlist));
}

QTEST_MAIN(tst_msjsscripts)
#include "tst_msjsscripts.moc"
