#include "app/qt/abstracterrorserializedtext.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "qt/js/qtjsabstractdownloadfactory.h"
#include "qt/js/qtjsconsole.h"
#include "qt/js/qtjsnetworkcookie.h"
#include "qt/js/qtjsnetworkproxymanager.h"
#include "qt/js/qtjstimers.h"
#include "qt/js/qtjstools.h"
#include "qt/js/webbrowserdatafolder.h"
#include "qt/network/cookiesfromtext.h"
#include "qt/network/hasloopbackproxy.h"
#include "qt/network/networkaccesschief.h"
#include "testlogcapture.h"

#include <QFileInfo>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Keeps the record a script download hands over; creates nothing, so the
// download object reports the factory's error.
class RecordingFactory : public AbstractDownloadsSimpleFactory
{
public:
    std::unique_ptr<AbstractDownload> createDownload(bool, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64,
                                                     QObject*) override
    {
        records.append(info);
        modules.append(moduleUid);
        *error = AbstractError(6, "GenericError", "recordingfactory,1");
        return nullptr;
    }
    bool isModuleAvailable(const QString&) override { return true; }

    QList<AbstractDownloadPersistentInfo> records;
    QStringList modules;
};

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
}

class tst_jshostobjects : public QObject
{
    Q_OBJECT

private slots:
    void cookieText_data();
    void cookieText();
    void scriptDownloadRecord();
    void timers();
    void console();
    void tmpFiles();
    void proxyUrls_data();
    void proxyUrls();
    void cookieObjects();
    void serializedErrors_data();
    void serializedErrors();
    void browserFoldersAndLoopbackProxies();
};

void tst_jshostobjects::cookieText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cookies");
    QTest::newRow("two lines") << "a=1\nb=2" << QStringList{"a=1", "b=2"};
    QTest::newRow("one line with ;") << "a=1; b=2" << QStringList{"a=1; b=2"};
    QTest::newRow("stops at a line without =") << "a=1\nbroken\nc=3" << QStringList{"a=1"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("value keeps =") << " k=v=w \n\n" << QStringList{"k=v=w"};
}

void tst_jshostobjects::cookieText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, cookies);
    // Through a script download: the cookies its record sends.
    QJSEngine engine;
    RecordingFactory factory;
    QSharedPointer<RecordingFactory> held(&factory, [](RecordingFactory*) {});
    engine.globalObject().setProperty(
        "qtJsDownloadsFactory", engine.newQObject(new QtJsAbstractDownloadFactory(held, {}, "downloadsweb", true)));
    engine.globalObject().setProperty("cookieText", text);
    const QJSValue r = engine.evaluate("var d = qtJsDownloadsFactory.create(); d.url = 'http://127.0.0.1:1/p';"
                                       "d.cookies = cookieText; d.start(); d.isInternalError");
    QVERIFY2(!r.isError(), qPrintable(r.toString()));
    QCOMPARE(factory.records.size(), 1);
    QStringList sent;
    for (const QNetworkCookie& c : factory.records.first().source.rarelySet->cookies)
        sent << QString::fromUtf8(c.name() + "=" + c.value());
    QCOMPARE(sent, cookies);
    QCOMPARE(cookiesToText(factory.records.first().source.rarelySet->cookies, '\n'), cookies.join('\n'));
}

void tst_jshostobjects::scriptDownloadRecord()
{
    QJSEngine engine;
    RecordingFactory factory;
    QSharedPointer<RecordingFactory> held(&factory, [](RecordingFactory*) {});
    engine.globalObject().setProperty(
        "qtJsDownloadsFactory", engine.newQObject(new QtJsAbstractDownloadFactory(held, {}, "downloadsweb", true)));
    const QJSValue r = engine.evaluate(
        "var seen = [];"
        "var bad = qtJsDownloadsFactory.create(); bad.finished.connect(function() { seen.push(bad.error); });"
        "bad.start(); seen.push('after');"
        "var d = qtJsDownloadsFactory.create(); d.url = 'http://127.0.0.1:1/p';"
        "d.setCustomHeader('X-A', '1'); d.setCustomHeader('X-A', '2'); d.setCustomHeader('x-a', '3');"
        "var changes = 0; d.postDataChanged.connect(function() { ++changes; });"
        "d.postDataAsUtf8String = 'q=1'; d.postDataAsUtf8String = 'q=1';"
        "d.start();"
        "[seen.join('|'), changes, d.isInternalError, d.isNetworkError, d.serializedError.length > 0, d.dataAsUtf8Text()]"
        ".join(';')");
    QVERIFY2(!r.isError(), qPrintable(r.toString()));
    // An invalid URL answers inside start(), before it returns.
    QCOMPARE(r.toString(), QString("Invalid url|after;1;true;false;true;"));
    QCOMPARE(factory.records.size(), 1);
    const AbstractDownloadPersistentInfo& info = factory.records.first();
    QCOMPARE(info.flags & 0x40200, quint64(0x40200));
    QCOMPARE(factory.modules.first(), QString("downloadsweb"));
    QCOMPARE(info.source.rarelySet->postData, QByteArray("q=1"));
    const QVariantHash headers = info.source.rarelySet->customData.value("headers").toHash();
    QCOMPARE(headers.size(), 2);
    QCOMPARE(headers.value("X-A").toString(), QString("2"));
    QCOMPARE(headers.value("x-a").toString(), QString("3"));
}

void tst_jshostobjects::timers()
{
    QJSEngine engine;
    engine.globalObject().setProperty("qtJsTimers", engine.newQObject(new QtJsTimers));
    const QJSValue ids = engine.evaluate(
        "var log = [];"
        "var ids = [qtJsTimers.setTimeout('log.push(1)', 0), qtJsTimers.setTimeout(undefined, 0),"
        "  qtJsTimers.setTimeout(function() { log.push('a'); }, 0),"
        "  qtJsTimers.setTimeout(function() { log.push('b'); }, 0),"
        "  qtJsTimers.setTimeout(function() { log.push('cleared'); }, 0)];"
        "qtJsTimers.clearTimeout(ids[4]); qtJsTimers.clearTimeout(ids[4]); qtJsTimers.clearTimeout(77);"
        "log.push('sync'); ids.join(',')");
    QCOMPARE(ids.toString(), QString("-1,-1,1,2,3"));
    // Zero delay still waits for the script to return.
    QCOMPARE(engine.evaluate("log.join(',')").toString(), QString("sync"));
    QTRY_COMPARE(engine.evaluate("log.join(',')").toString(), QString("sync,a,b"));
    QTest::qWait(20);
    QCOMPARE(engine.evaluate("log.join(',')").toString(), QString("sync,a,b"));
}

void tst_jshostobjects::console()
{
    TestLogCapture log;
    QJSEngine engine;
    engine.globalObject().setProperty("console", engine.newQObject(new QtJsConsole("[Plugin u]: ")));
    const QJSValue r = engine.evaluate("console.log('a', 1, true); console.log(); console.log([1, 2]);"
                                       "typeof console.error");
    QCOMPARE(r.toString(), QString("undefined"));
    const QString text = log.text();
    QVERIFY2(text.contains("[Plugin u]: a 1 true"), qPrintable(text));
    QVERIFY2(text.contains("[Plugin u]: 1,2"), qPrintable(text));
    QVERIFY2(log.lines().filter(QRegularExpression("\\[Plugin u\\]: $")).size() == 1, qPrintable(text));
}

void tst_jshostobjects::tmpFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tmp/plugin");
    QJSEngine engine;
    engine.globalObject().setProperty("qtJsTools", engine.newQObject(new QtJsTools(folder)));
    engine.globalObject().setProperty("noTools", engine.newQObject(new QtJsTools(QString())));
    const QJSValue r = engine.evaluate(
        "var f1 = qtJsTools.createTmpFile('a:b.txt'); var f2 = qtJsTools.createTmpFile('a:b.txt');"
        "var ok = f1.writeText('x\\ny') && f1.writeBinary(new Uint8Array([65, 66]).buffer);"
        "var nul = qtJsTools.createTmpFile('nul');"
        "[f1.path, f2.path, nul.path, ok, noTools.createTmpFile('x') === null].join('|')");
    QVERIFY2(!r.isError(), qPrintable(r.toString()));
    const QStringList parts = r.toString().split('|');
    QCOMPARE(parts.at(0), folder + "/ab.txt");
    // The first object reserved its name before anything was written.
    QCOMPARE(parts.at(1), folder + "/ab(1).txt");
    QCOMPARE(parts.at(2), folder + "/(1)");
    QCOMPARE(parts.at(3), QString("true"));
    QCOMPARE(parts.at(4), QString("true"));
    QFile written(parts.at(0));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("AB"));
    QCOMPARE(engine.evaluate("qtJsTools.resolvedUrl('../b?q=1 2', 'http://h/a/c/d')").toString(),
             QString("http://h/a/b?q=1%202"));

    engine.evaluate("f1 = null;");
    engine.collectGarbage();
    flushDeferredDeletes();
    QTRY_VERIFY(!QFileInfo::exists(folder + "/ab.txt"));
    QVERIFY(QFileInfo::exists(folder + "/ab(1).txt"));
}

void tst_jshostobjects::proxyUrls_data()
{
    QTest::addColumn<QNetworkProxy>("proxy");
    QTest::addColumn<bool>("withCredentials");
    QTest::addColumn<QString>("url");
    const QNetworkProxy http(QNetworkProxy::HttpProxy, "127.0.0.1", 3128, "us er", "p@ss");
    QTest::newRow("with user") << http << true << "http://us%20er:p%40ss@127.0.0.1:3128";
    QTest::newRow("no Python or Deno manager") << http << false << "http://127.0.0.1:3128";
    QTest::newRow("no user, a password")
        << QNetworkProxy(QNetworkProxy::Socks5Proxy, "10.0.0.1", 1080, "", "pw") << true << "socks5://10.0.0.1:1080";
    QTest::newRow("no proxy") << QNetworkProxy(QNetworkProxy::NoProxy) << true << "";
}

void tst_jshostobjects::proxyUrls()
{
    QFETCH(QNetworkProxy, proxy);
    QFETCH(bool, withCredentials);
    QFETCH(QString, url);
    auto chief = QSharedPointer<NetworkAccessChief>::create();
    chief->setProxy(proxy);
    QJSEngine engine;
    engine.globalObject().setProperty("qtJsNetworkProxyMgr",
                                      engine.newQObject(new QtJsNetworkProxyManager(chief, withCredentials)));
    const QJSValue r = engine.evaluate("qtJsNetworkProxyMgr.proxyForUrl('https://example.org/').url()");
    QCOMPARE(r.toString(), url);
}

void tst_jshostobjects::cookieObjects()
{
    QJSEngine engine;
    const QUrl page("https://Media.Example.org/watch");
    QNetworkCookie plain("n", "v\xc3\xa9");
    QNetworkCookie scoped("s", "1");
    scoped.setDomain(".example.org");
    scoped.setSecure(true);
    scoped.setExpirationDate(QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC));
    engine.globalObject().setProperty("plain", engine.newQObject(new QtJsNetworkCookie(page, plain)));
    engine.globalObject().setProperty("scoped", engine.newQObject(new QtJsNetworkCookie(page, scoped)));
    const QJSValue r = engine.evaluate(
        "[plain.domain, plain.name, plain.value, plain.isSecure, isNaN(plain.expirationDate),"
        " scoped.domain, scoped.isSecure, scoped.expirationDate.getUTCFullYear()].join('|')");
    QCOMPARE(r.toString(), QString::fromUtf8("media.example.org|n|v\xc3\xa9|false|true|.example.org|true|2030"));
}

void tst_jshostobjects::serializedErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    const AbstractError error(404, "libcurl", "wwwdownload,12", "Not found");
    const QString good = serializedErrorText(error);
    QByteArray foreign;
    {
        QDataStream out(&foreign, QIODevice::WriteOnly);
        out.setVersion(18);
        out << QVariantHash{{"code", QString("7")}};
    }
    QTest::newRow("round trip") << good << true;
    QTest::newRow("not the prefix") << "abstracterror:base64:" + good.mid(21) << false;
    QTest::newRow("bad base64") << "AbstractError:base64:%%%" << false;
    QTest::newRow("short stream") << good.left(good.size() - 8) << false;
    QTest::newRow("trailing bytes")
        << "AbstractError:base64:" + QString::fromLatin1((QByteArray::fromBase64(good.mid(21).toLatin1()) + "x").toBase64())
        << false;
    QTest::newRow("foreign types") << "AbstractError:base64:" + QString::fromLatin1(foreign.toBase64()) << false;
    QTest::newRow("empty stream") << "AbstractError:base64:" << false;
    // Names a registered enum type for a value; a generic read would build it.
    QFile crash(qEnvironmentVariable("VLT_FUZZ_CORPUS") + "/script_answers/crash_registered_enum_type");
    QVERIFY(crash.open(QIODevice::ReadOnly));
    QTest::newRow("a registered type") << QString::fromLatin1(crash.readAll()) << false;
    QTest::newRow("huge text length")
        << "AbstractError:base64:" + QString::fromLatin1(QByteArray::fromHex("00000001fffffff0").toBase64()) << false;
}

void tst_jshostobjects::serializedErrors()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    AbstractError read(99, "untouched", "");
    QCOMPARE(errorFromSerializedText(text, &read), reads);
    if (reads) {
        QCOMPARE(read.code, 404);
        QCOMPARE(read.category, std::string("libcurl"));
        QCOMPARE(read.source, std::string("wwwdownload,12"));
        QCOMPARE(read.description, std::string("Not found"));
    } else {
        QCOMPARE(read.code, 99);
    }
    QVERIFY(serializedErrorText(AbstractError()).isEmpty());
}

void tst_jshostobjects::browserFoldersAndLoopbackProxies()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/cfg").toUtf8());
    QCOMPARE(webBrowserDataFolder(1), (home.path() + "/.mozilla/firefox").toUtf8());
    QCOMPARE(webBrowserDataFolder(2), (home.path() + "/cfg/google-chrome").toUtf8());
    QCOMPARE(webBrowserDataFolder(8), (home.path() + "/cfg/BraveSoftware/Brave-Browser").toUtf8());
    QVERIFY(webBrowserDataFolder(4).isEmpty());
    QVERIFY(webBrowserDataFolder(0).isEmpty());

    QVERIFY(hasLoopbackProxy({QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 8080)}));
    QVERIFY(hasLoopbackProxy({QNetworkProxy(), QNetworkProxy(QNetworkProxy::Socks5Proxy, "::1", 1)}));
    QVERIFY(!hasLoopbackProxy({QNetworkProxy(QNetworkProxy::HttpProxy, "LOCALHOST", 8080)}));
    QVERIFY(!hasLoopbackProxy({QNetworkProxy(QNetworkProxy::NoProxy, "127.0.0.1", 8080)}));
}

QTEST_MAIN(tst_jshostobjects)
#include "tst_jshostobjects.moc"
