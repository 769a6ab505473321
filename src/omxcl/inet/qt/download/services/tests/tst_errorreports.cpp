#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "downloadserrorsreportsashttppostjsonmanager.h"
#include "downloadslasterrorskeeper.h"
#include "inet/qt/download/abstractcreatingdownloads.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "downloadobjects/fakedownload.h"
#include "servicestestmodules.h"
#include "testlogcapture.h"
#include "testparentsumminfosource.h"
#include "wwwtestserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTest>

namespace {

class ReportsUserAgent : public QtAppSystemDefaultUserAgentManager
{
public:
    QString userAgent() override { return QStringLiteral("TestAgent/1.0"); }
};

// A live download with the report data a media download would give.
class ReportedDownload : public FakeDownload
{
public:
    using FakeDownload::FakeDownload;
    AbstractDownloadErrorReportData reportData;
    AbstractDownloadErrorReportData errorReportData() const override { return reportData; }
};

class ReportsCreatingDownloads : public AbstractCreatingDownloads
{
public:
    QHash<qint64, QSharedPointer<AbstractDownload>> downloads;
    QHash<qint64, AbstractError> errors;
    QSharedPointer<AbstractDownload> creatingDownload(qint64 id, int index) const override
    {
        return index == 0 ? downloads.value(id) : nullptr;
    }
    AbstractError creationError(qint64 id, int index) const override { return index == 0 ? errors.value(id) : AbstractError(); }
};

AbstractDownloadPersistentInfo reportedRecord()
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = "downloadsweb";
    info.source.url = QUrl("http://alice:s3cret@files.example/a b.zip?k=v");
    info.source.webPageUrl = QUrl("https://bob:pw@site.example/page");
    info.rarelySet.edit().guid = {2, 3, "6f1c"};
    return info;
}

struct ErrorReportsRig
{
    explicit ErrorReportsRig(const QByteArray& path = "/report", bool withWebModule = true, QUrl endpoint = {})
        : tools(QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper(withWebModule ? QStringList{"downloadsweb"} : QStringList()))),
          tracker(QSharedPointer<AbstractDownloadsTracker>::create(
              infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
              QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn())),
          lastErrors(QSharedPointer<DownloadsLastErrorsKeeper>::create(tracker, infos)),
          manager(endpoint.isEmpty() ? QUrl(QString::fromLatin1(server.url(path))) : endpoint, pack, infos, tools, creating,
                  QSharedPointer<ReportsUserAgent>::create(), lastErrors),
          finished(&manager, &AbstractDownloadsErrorsReportsManager::reportFinished)
    {
        server.route("/report", [](const WwwTestServer::Request&) { return WwwTestServer::Response{200, {}, "ok"}; });
    }

    QSharedPointer<ReportedDownload> addLive(qint64 id, const AbstractDownloadPersistentInfo& info)
    {
        auto d = QSharedPointer<ReportedDownload>::create(id);
        d->record = info;
        pack->addDownload(d);
        return d;
    }
    QJsonObject postedReport(int index = 0) const
    {
        return QJsonDocument::fromJson(server.requests().value(index).body).object();
    }

    WwwTestServer server;
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<ReportsCreatingDownloads> creating = QSharedPointer<ReportsCreatingDownloads>::create();
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<DownloadsLastErrorsKeeper> lastErrors;
    DownloadsErrorsReportsAsHttpPostJsonManager manager;
    QSignalSpy finished;
};

} // namespace

class TstErrorReports : public QObject
{
    Q_OBJECT
private slots:
    void userReportPostedToTheLoopbackServer();
    void reportWithoutUserPartsFromTheRemembered();
    void failuresBeforeSending_data();
    void failuresBeforeSending();
    void callFromAnotherThreadRunsInTheManagersThread();
    void serverFailuresEndInOneFinish_data();
    void serverFailuresEndInOneFinish();
    void onlySafeEndpointsAreAccepted_data();
    void onlySafeEndpointsAreAccepted();
};

void TstErrorReports::userReportPostedToTheLoopbackServer()
{
    ErrorReportsRig rig;
    AbstractDownloadPersistentInfo info = reportedRecord();
    info.lastError = AbstractError(404, "HttpError", "wwwdownload.cpp,12", "Not Found");
    const auto d = rig.addLive(5, info);
    d->reportData = {"ytdl", QJsonDocument(QJsonObject{{"extractor", "generic"}})};
    connect(&rig.manager, &DownloadsErrorsReportsAsHttpPostJsonManager::aboutToSendReport, this,
            [](qlonglong, QJsonObject* json) { json->insert("installedPlugins", QJsonArray{"a1b2"}); });

    rig.manager.reportError(5, true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.size(), 1, 20000);
    QCOMPARE(rig.finished.at(0).at(0).toLongLong(), 5);
    QCOMPARE(rig.finished.at(0).at(1).value<AbstractError>().code, 0);
    QTest::qWait(100);
    QCOMPARE(rig.finished.size(), 1);

    QCOMPARE(rig.server.requests().size(), 1);
    const WwwTestServer::Request request = rig.server.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY2(request.body.contains("\n    \"moduleUid\": \"downloadsweb\""), request.body.constData()); // indented form
    QVERIFY(!request.body.contains("s3cret") && !request.body.contains("alice") && !request.body.contains("bob"));
    const QJsonObject json = rig.postedReport();
    QCOMPARE(json.value("url").toString(), QStringLiteral("http://files.example/a%20b.zip?k=v"));
    QCOMPARE(json.value("originUrl").toString(), QStringLiteral("https://site.example/page"));
    QCOMPARE(json.value("guid").toObject(), (QJsonObject{{"guid", "6f1c"}, {"type", 2}, {"haType", 3}}));
    QCOMPARE(json.value("error").toObject(), (QJsonObject{{"code", 404},
                                                          {"category", "HttpError"},
                                                          {"source", "wwwdownload.cpp,12"},
                                                          {"description", "Not Found"}}));
    QCOMPARE(json.value("systemDefaultUserAgent").toString(), QStringLiteral("TestAgent/1.0"));
    QCOMPARE(json.value("errorType").toString(), QStringLiteral("ytdl"));
    QCOMPARE(json.value("data").toObject().value("extractor").toString(), QStringLiteral("generic"));
    QCOMPARE(json.value("installedPlugins").toArray(), QJsonArray{"a1b2"});
    QCOMPARE(json.keys().size(), 9);
}

void TstErrorReports::reportWithoutUserPartsFromTheRemembered()
{
    ErrorReportsRig rig;
    // Known only to the keeper; its failure was seen, then its error cleared.
    AbstractDownloadPersistentInfo info = reportedRecord();
    info.lastError = AbstractError(28, "libcurl", "wwwdownload.cpp,40");
    rig.infos->add(8, info);
    emit rig.tracker->downloadsFailed({8});
    info.lastError = AbstractError();
    rig.infos->update(8, info);
    // Being created: its own error is empty, its creation failed.
    const auto creatingDownload = QSharedPointer<ReportedDownload>::create(9);
    creatingDownload->record = reportedRecord();
    creatingDownload->record.source.webPageUrl = QUrl();
    creatingDownload->record.source.referer = "http://carol:x@ref.example/from";
    creatingDownload->reportData = {"parser", QJsonDocument(QJsonArray{1, 2})};
    rig.creating->downloads.insert(9, creatingDownload);
    rig.creating->errors.insert(9, genericError(3, "buildandadd.cpp,1"));

    rig.manager.reportError(8, false);
    rig.manager.reportError(9, true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.size(), 2, 20000);
    QCOMPARE(rig.server.requests().size(), 2);
    QJsonObject first = rig.postedReport(0), second = rig.postedReport(1);
    if (first.value("error").toObject().value("code").toInt() != 28)
        std::swap(first, second);
    QCOMPARE(first.keys(), (QStringList{"error", "moduleUid", "systemDefaultUserAgent"}));
    QCOMPARE(first.value("error").toObject().value("category").toString(), QStringLiteral("libcurl"));
    QCOMPARE(second.value("error").toObject().value("code").toInt(), 3);
    QCOMPARE(second.value("originUrl").toString(), QStringLiteral("http://ref.example/from"));
    QCOMPARE(second.value("data").toArray(), (QJsonArray{1, 2}));
}

void TstErrorReports::failuresBeforeSending_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::newRow("unknown id") << "unknown" << 7;
    QTest::newRow("nothing to report") << "no error" << 2;
    QTest::newRow("no web module") << "no module" << 2;
}

void TstErrorReports::failuresBeforeSending()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    ErrorReportsRig rig("/report", situation != "no module");
    AbstractDownloadPersistentInfo info = reportedRecord();
    if (situation != "no error")
        info.lastError = AbstractError(404, "HttpError", "x,1");
    rig.infos->add(3, info);
    rig.addLive(4, reportedRecord()); // live, without an error
    const qint64 id = situation == "unknown" ? 77 : situation == "no error" ? 4 : 3;
    rig.manager.reportError(id, true);
    QCOMPARE(rig.finished.size(), 1); // at once
    QCOMPARE(rig.finished.at(0).at(0).toLongLong(), id);
    const auto error = rig.finished.at(0).at(1).value<AbstractError>();
    QCOMPARE(error.code, code);
    QCOMPARE(error.category, std::string("GenericError"));
    QTest::qWait(50);
    QVERIFY(rig.server.requests().isEmpty());
    QVERIFY(rig.manager.findChildren<AbstractDownload*>().isEmpty());
}

void TstErrorReports::callFromAnotherThreadRunsInTheManagersThread()
{
    ErrorReportsRig rig;
    QThread* finishedIn = nullptr;
    connect(&rig.manager, &AbstractDownloadsErrorsReportsManager::reportFinished, this,
            [&finishedIn] { finishedIn = QThread::currentThread(); }, Qt::DirectConnection);
    std::unique_ptr<QThread> caller(QThread::create([&rig] { rig.manager.reportError(77, true); }));
    caller->start();
    QVERIFY(caller->wait(5000));
    QCOMPARE(rig.finished.size(), 0); // re-posted, not run there
    QTRY_COMPARE(rig.finished.size(), 1);
    QCOMPARE(finishedIn, QThread::currentThread());
    QCOMPARE(rig.finished.at(0).at(1).value<AbstractError>().code, 7);
}

void TstErrorReports::serverFailuresEndInOneFinish_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("500") << QByteArray("500");
    QTest::newRow("redirect loop") << QByteArray("loop");
    QTest::newRow("dropped connection") << QByteArray("drop");
}

void TstErrorReports::serverFailuresEndInOneFinish()
{
    QFETCH(QByteArray, answer);
    // Closes every connection before a byte of an answer.
    QTcpServer dropping;
    QVERIFY(dropping.listen(QHostAddress::LocalHost));
    connect(&dropping, &QTcpServer::newConnection, &dropping, [&dropping] {
        while (QTcpSocket* socket = dropping.nextPendingConnection())
            socket->abort();
    });
    const QUrl droppingUrl(QStringLiteral("http://127.0.0.1:%1/report").arg(dropping.serverPort()));
    ErrorReportsRig rig("/failing", true, answer == "drop" ? droppingUrl : QUrl());
    rig.server.route("/failing", [answer, &rig](const WwwTestServer::Request&) {
        if (answer == "500")
            return WwwTestServer::Response{500, {}, "broken"};
        if (answer == "loop")
            return WwwTestServer::Response{302, {{"Location", rig.server.url("/failing")}}, {}};
        return WwwTestServer::Response{};
    });
    AbstractDownloadPersistentInfo info = reportedRecord();
    info.lastError = AbstractError(404, "HttpError", "x,1");
    rig.addLive(6, info);
    rig.manager.reportError(6, true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished.size(), 1, 30000);
    QTest::qWait(200);
    QCOMPARE(rig.finished.size(), 1);
    QCOMPARE(rig.finished.at(0).at(0).toLongLong(), 6);
    const auto error = rig.finished.at(0).at(1).value<AbstractError>();
    QVERIFY2(error.code != 0, qPrintable(errorToText(error)));
    QVERIFY(error.category != "GenericError" || error.code != 7);
    QTRY_VERIFY(rig.manager.findChildren<AbstractDownload*>().isEmpty());
    if (answer == "500")
        QCOMPARE(error.category, std::string("HttpError"));
}

void TstErrorReports::onlySafeEndpointsAreAccepted_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://reports.example/errors?v=1" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8123/r" << true;
    QTest::newRow("http to localhost") << "http://localhost/r" << true;
    QTest::newRow("http to ::1") << "http://[::1]:9/r" << true;
    QTest::newRow("http to another host") << "http://reports.example/r" << false;
    QTest::newRow("http to a lookalike") << "http://127.0.0.1.example/r" << false;
    QTest::newRow("user information") << "https://u:p@reports.example/r" << false;
    QTest::newRow("file") << "file:///tmp/r" << false;
    QTest::newRow("relative") << "/r" << false;
    QTest::newRow("empty") << "" << false;
}

void TstErrorReports::onlySafeEndpointsAreAccepted()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, accepted);
    TestLogCapture log;
    QCOMPARE(DownloadsErrorsReportsAsHttpPostJsonManager::isEndpointAcceptable(QUrl(endpoint)), accepted);
    QCOMPARE(log.text().contains("[DownloadsErrorsReportsAsHttpPostJsonManager]: no error reports"), !accepted);
    QVERIFY(!log.text().contains(":p@"));
}

QTEST_GUILESS_MAIN(TstErrorReports)
#include "tst_errorreports.moc"
