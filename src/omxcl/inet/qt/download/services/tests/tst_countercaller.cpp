/*
 * Checks a caller object that fetches a counter URL once through a download made by a factory and
 * then deletes itself. The factory used here forwards to the real one while counting requests and
 * watching the last download. One test runs against a loopback server and follows both objects to
 * their end; the other passes URLs that must finish the caller without a download being made.
 */
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "servicestestmodules.h"
#include "inet/qt/download/simplestcountercaller.h"
#include "wwwtestserver.h"

#include <QPointer>
#include <QTest>

namespace {

// The engine's factory over the real web and local modules, counting what it is asked for.
class CountingCallerFactory : public DownloadsSimpleFactory
{
public:
    using DownloadsSimpleFactory::DownloadsSimpleFactory;
    int calls = 0;
    // Watches without owning, and turns null when the download is destroyed.
    QPointer<QObject> lastDownload;

    std::unique_ptr<AbstractDownload> createDownload(bool preferWebModule, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        ++calls;
        auto d = DownloadsSimpleFactory::createDownload(preferWebModule, info, error, moduleUid, id, parent);
        // Noted before ownership passes to whoever asked for the download.
        lastDownload = d.get();
        return d;
    }
};

QSharedPointer<CountingCallerFactory> callerFactoryWithModules()
{
    return QSharedPointer<CountingCallerFactory>::create(
        QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb", "downloadslocal"})),
        QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(100));
}

} // namespace

class TstCounterCaller : public QObject
{
    Q_OBJECT
private slots:
    void callsOnceThenGoesWithItsDownload();
    void onlyWebSchemesAreCalled_data();
    void onlyWebSchemesAreCalled();
};

void TstCounterCaller::callsOnceThenGoesWithItsDownload()
{
    WwwTestServer server;
    server.route("/count", [](const WwwTestServer::Request&) { return WwwTestServer::Response{200, {}, "counted"}; });
    const auto factory = callerFactoryWithModules();
    // Created without a parent, since callAndDestroySelf ends its life; the guarded pointer shows
    // when that has happened.
    QPointer<SimplestCounterCaller> caller = new SimplestCounterCaller(factory);
    caller->callAndDestroySelf(QUrl(QString::fromLatin1(server.url("/count?banner=7"))));
    QCOMPARE(factory->calls, 1);
    QVERIFY(factory->lastDownload);
    // Being a child of the caller, the download is destroyed along with it, which the later null
    // check relies on.
    QCOMPARE(factory->lastDownload->parent(), caller.data());
    QTRY_VERIFY_WITH_TIMEOUT(caller.isNull(), 20000);
    QVERIFY(factory->lastDownload.isNull());
    // Gives a repeated request time to arrive before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).path, QByteArray("/count?banner=7"));
}

void TstCounterCaller::onlyWebSchemesAreCalled_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1:1/x";
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    // The bracket of the host is never closed, so QUrl holds an invalid URL.
    QTest::newRow("invalid") << "http://[";
}

void TstCounterCaller::onlyWebSchemesAreCalled()
{
    QFETCH(QString, url);
    const auto factory = callerFactoryWithModules();
    QPointer<SimplestCounterCaller> caller = new SimplestCounterCaller(factory);
    caller->callAndDestroySelf(QUrl(url));
    // A refused URL must still end the caller, otherwise it would leak. The wait allows for
    // deletion through the event loop.
    QTRY_VERIFY(caller.isNull());
    QCOMPARE(factory->calls, 0);
}

QTEST_GUILESS_MAIN(TstCounterCaller)
#include "tst_countercaller.moc"
