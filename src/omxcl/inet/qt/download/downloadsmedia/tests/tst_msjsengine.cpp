#include "app/qt/abstracterrorserializedtext.h"
#include "qt/misc/qtdenomanager.h"
#include "qt/network/networkaccesschief.h"
#include "qtmsjsengine.h"
#include "qtmsparserequestscontextsmanager.h"
#include "scriptplugin.h"
#include "testlogcapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>



namespace {
using Files = QList<std::pair<QString, QByteArray>>;
struct EngineRig
{
    explicit EngineRig(const QList<std::pair<QString, QByteArray>>& files, int parserApi = 3)
        : plugin(files), provider(plugin.loadedProvider()),
          engine(parserApi, 6, chief, {}, {}, provider, {}, deno, userAgents, browsers, app, plugin.root(), {},
                 "[Plugin u]: ", plugin.path("tmp"))
    {
    }
    ScriptPlugin plugin;
    QSharedPointer<QtMsJsParserCodeProvider> provider;
    QSharedPointer<NetworkAccessChief> chief;
    QSharedPointer<QtDenoManager> deno;
    QSharedPointer<FixedUserAgentManager> userAgents = QSharedPointer<FixedUserAgentManager>::create();
    QSharedPointer<FixedBrowserManager> browsers = QSharedPointer<FixedBrowserManager>::create(2);
    QSharedPointer<TestApp> app = QSharedPointer<TestApp>::create(true);
    QtMsJsEngine engine;
};

// A parser whose parse answers with the script text of the row.
QByteArray parserAnswering(const QByteArray& body)
{
    return "var msParser = { parse: function(request) { " + body + " } };\n";
}

struct Answer
{
    QString json;
    QString report;
    AbstractError error;
    bool isParseError = false;
};

Answer parseOnce(QtMsJsEngine& engine, const QString& url = "https://site.example/v/1", int browser = 1)
{
    QSignalSpy finished(&engine, &QtMsJsEngine::parseMsPageFinished);
    const int id = engine.nextParseRequestId();
    engine.parseMsPage(id, false, url, {}, browser, "UA", false);
    if (finished.isEmpty())
        finished.wait(5000);
    Answer a;
    if (finished.size() != 1 || finished.at(0).at(0).toInt() != id)
        return {QString(), QString(), AbstractError(-1, "no answer", ""), false};
    a.json = finished.at(0).at(1).toString();
    a.report = finished.at(0).at(2).toString();
    a.error = finished.at(0).at(3).value<AbstractError>();
    a.isParseError = finished.at(0).at(4).toBool();
    return a;
}
}

class tst_msjsengine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<AbstractError>(); }
    void exceptionStopsInitialization();
    void answers_data();
    void answers();
    void apiVersions();
    void sourceQueries();
    void browserOfTheRequest();
    void proxyPasswordsOnlyForToolRunners();
    void endlessScriptIsInterrupted();
    void questionsOverTheBoundFailThenDisable();
    void signalHandlersAreBound();
};

void tst_msjsengine::exceptionStopsInitialization()
{
    TestLogCapture log;
    EngineRig rig(Files{{"one.js", "var one = 1;\n"},
                   {"two.js", "var two = 2;\nnoSuchFunction();\n"},
                   {"three.js", "console.log('third file ran');\n"}});
    const AbstractError error = rig.engine.initialize();
    QCOMPARE(error.category, std::string("QtJSEngineError"));
    QCOMPARE(error.code, 1);
    QCOMPARE(error.source, std::string("qtmsjsengine,207"));
    const QString description = QString::fromStdString(error.description);
    QVERIFY2(description.endsWith(rig.plugin.path("two.js") + ",2: ReferenceError: noSuchFunction is not defined"),
             qPrintable(description));
    QVERIFY(!log.text().contains("third file ran"));
}

void tst_msjsengine::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("isParseError");

    const QString serialized = serializedErrorText(AbstractError(404, "libcurl", "wwwdownload,9", "Not Found"));
    QByteArray zeroStream;
    {
        QDataStream out(&zeroStream, QIODevice::WriteOnly);
        out.setVersion(18);
        out << QVariantHash{{"code", 0}, {"category", QString("x")}};
    }
    const QString zero = "AbstractError:base64:" + QString::fromLatin1(zeroStream.toBase64());

    QTest::newRow("string passed through") << QByteArray("return Promise.resolve('{\"formats\":[]}');")
                                           << "{\"formats\":[]}" << "" << "" << 0 << "" << false;
    QTest::newRow("report data split out")
        << QByteArray("return Promise.resolve({title: 't', errorReportData: {why: 1}});") << "{\"title\":\"t\"}"
        << "{\"why\":1}" << "" << 0 << "" << false;
    QTest::newRow("null") << QByteArray("return Promise.resolve(null);") << "" << "" << "QtMsJsEngine" << 1 << "null"
                          << true;
    QTest::newRow("serialized round trip")
        << ("return Promise.reject({error: '" + serialized.toLatin1() + "', isParseError: false});") << "" << ""
        << "libcurl" << 404 << "Not Found" << false;
    QTest::newRow("serialized code 0")
        << ("return Promise.reject({error: '" + zero.toLatin1() + "', isParseError: true});") << "" << ""
        << "QtMsJsEngine" << 1 << zero << true;
    QTest::newRow("serialized bad base64") << QByteArray("return Promise.reject('AbstractError:base64:!!');") << ""
                                           << "" << "QtMsJsEngine" << 1 << "AbstractError:base64:!!" << true;
    QTest::newRow("additional actions")
        << QByteArray("return Promise.reject({error: 'log in', isAdditionalActionsRequiredError: true,"
                      " errorReportData: [1]});")
        << "" << "[1]" << "AbstractDownloadError" << 7 << "log in" << false;
    QTest::newRow("plain rejection") << QByteArray("return Promise.reject('gone');") << "" << ""
                                     << "QtMsJsEngine" << 1 << "gone" << true;
    QTest::newRow("thrown in parse") << QByteArray("throw new Error('boom');") << ""
                                     << "{\"reason\" : \"error calling parseFn\"}" << "QtJSEngineError" << 1
                                     << "*: Error: boom" << true;
    QTest::newRow("a result without then") << QByteArray("return 5;") << ""
                                           << "{\"reason\" : \"error calling parseFn\"}" << "QtJSEngineError" << 1
                                           << "*" << true;
}

void tst_msjsengine::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, json);
    QFETCH(QString, report);
    QFETCH(QString, category);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(bool, isParseError);
    EngineRig rig(Files{{"parser.js", parserAnswering(body)}});
    const AbstractError init = rig.engine.initialize();
    QVERIFY2(!init.isError(), init.description.c_str());
    const Answer a = parseOnce(rig.engine);
    QCOMPARE(a.json, json);
    QCOMPARE(a.report, report);
    QCOMPARE(QString::fromStdString(a.error.category), category);
    QCOMPARE(a.error.code, code);
    const QString got = QString::fromStdString(a.error.description);
    if (description.startsWith('*'))
        QVERIFY2(got.endsWith(description.mid(1)), qPrintable(got));
    else
        QCOMPARE(got, description);
    QCOMPARE(a.isParseError, isParseError);
    // The answer removes the request's context.
    QCOMPARE(rig.engine.requestsContexts()->context(1).webBrowser, -1);
}

void tst_msjsengine::apiVersions()
{
    const QByteArray parser = parserAnswering(
        "return Promise.resolve(JSON.stringify({args: Array.prototype.slice.call(arguments),"
        " system: typeof qtJsSystem, api: qtJsPluginApiVersion, root: qtJsPluginRootPath,"
        " ua: typeof qtJsSystem === 'undefined' ? '' : qtJsSystem.defaultUserAgent + '|' + qtJsSystem.defaultWebBrowser,"
        " app: App.pluginsAllowWbCookies}));");
    {
        EngineRig rig(Files{{"p.js", parser}}, 2);
        QVERIFY(!rig.engine.initialize().isError());
        const QJsonObject o = QJsonDocument::fromJson(parseOnce(rig.engine).json.toUtf8()).object();
        QCOMPARE(o.value("system").toString(), QString("undefined"));
        QCOMPARE(o.value("args").toArray(), QJsonArray({"https://site.example/v/1", QJsonValue()}));
        QCOMPARE(o.value("api").toInt(), 6);
        QCOMPARE(o.value("root").toString(), rig.plugin.root());
        QCOMPARE(o.value("app").toBool(), true);
    }
    EngineRig rig(Files{{"p.js", parser}}, 3);
    QVERIFY(!rig.engine.initialize().isError());
    const QJsonObject o = QJsonDocument::fromJson(parseOnce(rig.engine).json.toUtf8()).object();
    QCOMPARE(o.value("system").toString(), QString("object"));
    QCOMPARE(o.value("ua").toString(), QString("TestAgent/1|chrome"));
    const QJsonObject request = o.value("args").toArray().at(0).toObject();
    QCOMPARE(request.value("requestId").toInt(), 1);
    QCOMPARE(request.value("url").toString(), QString("https://site.example/v/1"));
    QCOMPARE(request.value("browser").toString(), QString("firefox"));
    QCOMPARE(request.value("userAgent").toString(), QString("UA"));
}

void tst_msjsengine::sourceQueries()
{
    TestLogCapture log;
    EngineRig rig(Files{{"p.js", "var msParser = { isSupportedSource: function(u) { return u.indexOf('%20') > 0; },"
                            " supportedSourceCheckPriority: function() { return 7; },"
                            " minIntevalBetweenQueryInfoDownloads: function() { throw 'x'; },"
                            " isPossiblySupportedSource: function(o) { return o.resourceSize === 12 &&"
                            "   o.contentType === 'text/html'; } };"
                            "var msBatchVideoParser = { supportedSourceCheckPriority: function() { return 3; } };"}});
    QVERIFY(!rig.engine.initialize().isError());
    QVERIFY(rig.engine.isSupportedSource(QUrl("https://s.example/a b"), false));
    QCOMPARE(rig.engine.supportedSourceCheckPriority(false), 7);
    QCOMPARE(rig.engine.supportedSourceCheckPriority(true), 3);
    QCOMPARE(rig.engine.minIntevalBetweenQueryInfoDownloads(false), 0);
    QVERIFY(rig.engine.isPossiblySupportedSource(QUrl("https://s.example/"), "text/html", 12, false));
    // The library defines the function; the plug-in's parser lacks the method, so it throws.
    QVERIFY(!rig.engine.overrideUrlPolicy(QUrl("https://s.example/"), false));
    rig.engine.globalObject().setProperty("qtJsOverrideUrlPolicy", QJSValue());
    QVERIFY(!rig.engine.overrideUrlPolicy(QUrl("https://s.example/"), false));
    QVERIFY(log.text().contains("[QtMsJsEngine]: unexpected error: qtJsOverrideUrlPolicy not found"));
}

void tst_msjsengine::browserOfTheRequest()
{
    EngineRig rig(Files{{"p.js", parserAnswering("lastBrowser = request.browser; return new Promise(function() {});")}});
    QVERIFY(!rig.engine.initialize().isError());
    QSignalSpy finished(&rig.engine, &QtMsJsEngine::parseMsPageFinished);
    rig.engine.parseMsPage(5, false, "https://s.example/", {}, -1, "", false);
    QVERIFY(finished.isEmpty());
    QCOMPARE(rig.engine.globalObject().property("lastBrowser").toString(), QString());
    const ParseRequestContext context = rig.engine.requestsContexts()->context(5);
    QCOMPARE(context.webBrowser, 2);
    QCOMPARE(context.allowWebBrowserCookies, true);

    // No parser function at all: a parse error at once, no context.
    EngineRig bare(Files{{"p.js", "var x = 1;"}});
    QVERIFY(!bare.engine.initialize().isError());
    bare.engine.globalObject().setProperty("qtJsParseMs", QJSValue());
    const Answer a = parseOnce(bare.engine);
    QCOMPARE(a.error.source, std::string("qtmsjsengine,275"));
    QCOMPARE(a.report, QString("{\"reason\" : \"parseFn is not callable\"}"));
}

void tst_msjsengine::proxyPasswordsOnlyForToolRunners()
{
    const QByteArray parser = parserAnswering("return Promise.resolve(qtJsNetworkProxyMgr.proxyForUrl(request.url).url());");
    for (const bool withDeno : {false, true}) {
        EngineRig rig(Files{{"p.js", parser}});
        rig.chief = QSharedPointer<NetworkAccessChief>::create();
        rig.chief->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 3128, "u", "secret"));
        if (withDeno)
            rig.deno = QSharedPointer<QtDenoManager>::create(QSharedPointer<QtProcessSandboxManager>());
        QtMsJsEngine engine(3, 6, rig.chief, {}, {}, rig.provider, {}, rig.deno, {}, {}, {}, rig.plugin.root(), {},
                            "", "");
        QVERIFY(!engine.initialize().isError());
        QCOMPARE(parseOnce(engine).json,
                 withDeno ? QString("http://u:secret@127.0.0.1:3128") : QString("http://127.0.0.1:3128"));
    }
}

void tst_msjsengine::endlessScriptIsInterrupted()
{
    EngineRig rig(Files{{"p.js", parserAnswering("if (request.url.indexOf('loop') >= 0) for (;;) {}"
                                            " return Promise.resolve('ok');")}});
    QVERIFY(!rig.engine.initialize().isError());
    rig.engine.setScriptCallLimit(std::chrono::milliseconds(200));
    QElapsedTimer t;
    t.start();
    const Answer a = parseOnce(rig.engine, "https://s.example/loop");
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(a.error.category, std::string("QtJSEngineError"));
    QCOMPARE(a.error.source, std::string("qtmsjsengine,313"));
    QVERIFY2(QString::fromStdString(a.error.description).contains("interrupted"), a.error.description.c_str());
    // The engine serves the next parse.
    QCOMPARE(parseOnce(rig.engine).json, QString("ok"));

    // A timer callback that never returns is interrupted too; the next one runs.
    TestLogCapture log;
    EngineRig timed(Files{{"p.js", parserAnswering("return new Promise(function(resolve) {"
                                                   " setTimeout(function() { for (;;) {} }, 0);"
                                                   " setTimeout(function() { resolve('after'); }, 10); });")}});
    QVERIFY(!timed.engine.initialize().isError());
    timed.engine.setScriptCallLimit(std::chrono::milliseconds(200));
    t.restart();
    QCOMPARE(parseOnce(timed.engine).json, QString("after"));
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(log.text().count("[QtMsJsEngine]: [Plugin u]: a timer callback ran past 200 ms and failed"), 1);

    // A file that never ends its top level fails the initialization.
    EngineRig endless(Files{{"p.js", "while (true) {}"}});
    endless.engine.setScriptCallLimit(std::chrono::milliseconds(200));
    const AbstractError init = endless.engine.initialize();
    QCOMPARE(init.source, std::string("qtmsjsengine,207"));
}

void tst_msjsengine::questionsOverTheBoundFailThenDisable()
{
    TestLogCapture log;
    EngineRig rig(Files{{"p.js", "var msParser = { isSupportedSource: function(u) {"
                                 "   if (u.indexOf('hang') >= 0) for (;;) {} return true; },"
                                 " supportedSourceCheckPriority: function() { for (;;) {} },"
                                 " parse: function(request) { return Promise.resolve('parsed'); } };"}});
    QVERIFY(!rig.engine.initialize().isError());
    rig.engine.setScriptCallLimit(std::chrono::milliseconds(200));
    QSignalSpy disabled(&rig.engine, &QtMsJsEngine::disabled);
    const QString overrun = "[QtMsJsEngine]: [Plugin u]: qtJsIsSupportedSource ran past 200 ms and failed";

    // An overrun fails that call only, logged once; a call in time clears the count.
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(log.text().count(overrun), 1);
    QVERIFY(rig.engine.isSupportedSource(QUrl("https://s.example/ok"), false));
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(rig.engine.supportedSourceCheckPriority(false), 0);
    QCOMPARE(parseOnce(rig.engine).json, QString("parsed"));
    QCOMPARE(disabled.size(), 0);

    // Three of one kind in a row: in-time calls of other kinds between them do
    // not hide it (a running program asks many things); off until the next start, told once.
    QVERIFY(rig.engine.isSupportedSource(QUrl("https://s.example/ok"), false));
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(parseOnce(rig.engine).json, QString("parsed"));
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(parseOnce(rig.engine).json, QString("parsed"));
    QCOMPARE(disabled.size(), 0);
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    QCOMPARE(disabled.size(), 1);
    QVERIFY(rig.engine.isDisabled());
    QVERIFY(QString::fromStdString(disabled.at(0).at(0).value<AbstractError>().description).contains("disabled"));
    QCOMPARE(log.text().count(overrun), 5);
    QCOMPARE(log.text().count("[Plugin u]: disabled until the next start"), 1);

    // Then nothing runs: no new overrun, a "no" at once, and a parse fails with why.
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/ok"), false));
    QVERIFY(!rig.engine.isSupportedSource(QUrl("https://s.example/hang"), false));
    const Answer parse = parseOnce(rig.engine);
    QVERIFY(parse.error.isError());
    QVERIFY2(QString::fromStdString(parse.error.description).contains("disabled"), parse.error.description.c_str());
    QCOMPARE(log.text().count(overrun), 5);
    QCOMPARE(disabled.size(), 1);
}

namespace {
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void fired(int n);
};
}

void tst_msjsengine::signalHandlersAreBound()
{
    TestLogCapture log;
    EngineRig rig(Files{{"p.js", "var seen = [];"
                                 "function count(n) { seen.push(n + (this && this.tag ? this.tag : '')); }"
                                 "var holder = { tag: 't' };"
                                 "function hang() { for (;;) {} }"
                                 "var msParser = {};"}});
    QVERIFY(!rig.engine.initialize().isError());
    rig.engine.setScriptCallLimit(std::chrono::milliseconds(200));
    Emitter emitter;
    QJSEngine::setObjectOwnership(&emitter, QJSEngine::CppOwnership);
    rig.engine.globalObject().setProperty("emitter", rig.engine.newQObject(&emitter));

    // Both forms of connect call the handler with its arguments and this; disconnect finds it.
    rig.engine.evaluate("emitter.fired.connect(count); emitter.fired.connect(holder, count);");
    emit emitter.fired(1);
    rig.engine.evaluate("emitter.fired.disconnect(count); emitter.fired.disconnect(holder, count);");
    emit emitter.fired(2);
    QStringList seen = rig.engine.evaluate("seen").toVariant().toStringList();
    seen.sort();
    QCOMPARE(seen, QStringList({"1", "1t"}));

    // A handler that never returns is interrupted like any call, and logged once.
    rig.engine.evaluate("emitter.fired.connect(hang);");
    emit emitter.fired(3);
    QCOMPARE(log.text().count("[QtMsJsEngine]: [Plugin u]: a signal handler ran past 200 ms and failed"), 1);
    QCOMPARE(rig.engine.evaluate("1 + 1").toInt(), 2);
}

QTEST_MAIN(tst_msjsengine)
#include "tst_msjsengine.moc"
