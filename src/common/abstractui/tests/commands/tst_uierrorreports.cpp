/*
 * Checks that the UI's error reports manager passes on only the results of reports asked through
 * it, though it shares an engine with other callers. Four reports run against a local HTTP server:
 * three through the UI object and one straight on the engine. The test then compares what the
 * engine finished, what the server received, what the UI signals carried and what was logged.
 */
#include "abstractuierror.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "inet/qt/download/services/downloadslasterrorskeeper.h"
#include "manager/abstractuidownloadserrorsreportsmanager.h"
#include "servicestestmodules.h"
#include "testlogcapture.h"
#include "testparentsumminfosource.h"
#include "wwwtestserver.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The module uid has to match the one registered with the modules tools in the test.
AbstractDownloadPersistentInfo failedRecord(const QString& url)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = "downloadsweb";
    info.createdBy = 1;
    info.source.url = QUrl(url);
    info.lastError = AbstractError(404, "HttpError", "wwwdownload.cpp,12", "Not Found");
    return info;
}

} // namespace

class TstUiErrorReports : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheReportsAskedThroughItAnswer()
    {
        TestLogCapture log;
        WwwTestServer server;
        server.route("/report", [](const WwwTestServer::Request&) { return WwwTestServer::Response{200, {}, "ok"}; });
        // The records as loaded at start, the failed ones known to the last-errors keeper.
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
            infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
            QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
        // Built before the reset below, so the tracker and this keeper are in place when the
        // records arrive.
        auto lastErrors = QSharedPointer<DownloadsLastErrorsKeeper>::create(tracker, infos);
        AbstractDownloadPersistentInfo unfailed = failedRecord("http://files.example/seven.zip");
        // Download 7 exists but has no error, which gives a different failure from an id that does
        // not exist at all.
        unfailed.lastError = AbstractError();
        infos->reset({{5, AbstractDownloadsInfosKeeper::InfoPtr::create(failedRecord("http://files.example/five.zip"))},
                      {6, AbstractDownloadsInfosKeeper::InfoPtr::create(failedRecord("http://files.example/six.zip"))},
                      {7, AbstractDownloadsInfosKeeper::InfoPtr::create(unfailed)}});
        auto engine = QSharedPointer<DownloadsErrorsReportsAsHttpPostJsonManager>::create(
            QUrl(QString::fromLatin1(server.url("/report"))), QSharedPointer<AbstractDownloadsPack>::create(), infos,
            QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"})), nullptr,
            nullptr, lastErrors);
        AbstractUiDownloadsErrorsReportsManager ui(engine);

        // Both signals, the QML one first with an error object alive in the handler.
        QStringList heard;
        std::unique_ptr<AbstractUiError> kept;
        connect(&ui, &AbstractUiDownloadsErrorsReportsManager::reportFinished, this,
                [&](qint64 id, AbstractUiError* error) {
                    // -1 would show a null error object; success is expected as an object with
                    // code 0.
                    heard << QString("qml %1 %2").arg(id).arg(error ? error->code() : -1);
                    // The clone has to outlive the handler, which is checked at the end through
                    // its code and its missing parent.
                    if (id == 7)
                        kept.reset(error->clone());
                });
        connect(&ui, &AbstractUiDownloadsErrorsReportsManager::reportFinished_nonQml, this,
                [&](qint64 id, AbstractError error) { heard << QString("plain %1 %2").arg(id).arg(error.code); });
        QSignalSpy engineFinished(engine.data(), &AbstractDownloadsErrorsReportsManager::reportFinished);

        ui.reportError(5);
        engine->reportError(6, false); // the engine's own report
        ui.reportError(7);             // nothing to report
        ui.reportError(99);            // no such download
        // Reports finish asynchronously, so the test waits for all four on the engine, including
        // the one that the UI must ignore.
        QTRY_COMPARE_WITH_TIMEOUT(engineFinished.size(), 4, 20000);
        // Gives late or doubled signals a moment to arrive, so they would spoil the counts below.
        QTest::qWait(50);
        QStringList codes;
        for (const auto& args : engineFinished)
            codes << QString("%1:%2").arg(args.at(0).toLongLong()).arg(args.at(1).value<AbstractError>().code);
        // Finishing order depends on the network, so results are sorted before comparison.
        codes.sort();
        // 5 and 6 succeed with code 0. 7 fails with 2 for having nothing to report, and 99 with 7
        // for an unknown download.
        QCOMPARE(codes, (QStringList{"5:0", "6:0", "7:2", "99:7"}));

        // 7 and 99 fail before anything is sent, so only two requests reach the server.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(0).method, QByteArray("POST"));
        QStringList sent;
        // A user's report names the download's address and the engine's own must not. A "?" would
        // mean that some other address from the test's host was sent.
        for (const auto& r : server.requests())
            sent << (r.body.contains("five.zip") ? "by the user, with its address" : r.body.contains("files.example") ? "?" : "the engine's own");
        sent.sort();
        QCOMPARE(sent, (QStringList{"by the user, with its address", "the engine's own"}));
        heard.sort();
        // Each report asked through the UI is heard once on both signals, and 6 on neither.
        QCOMPARE(heard, (QStringList{"plain 5 0", "plain 7 2", "plain 99 7", "qml 5 0", "qml 7 2", "qml 99 7"}));
        QVERIFY(kept && kept->code() == 2 && !kept->parent());

        const QString text = log.text();
        QVERIFY2(text.contains("[AbstractUiDownloadsErrorsReportsManager 7]: {ERROR: |CODE|: 2"), qPrintable(text));
        QVERIFY(text.contains("[AbstractUiDownloadsErrorsReportsManager 99]: "));
        // 5 is missing from the log because it succeeded, 6 because it was not asked through the
        // UI; only failed UI reports are logged.
        QVERIFY(!text.contains("[AbstractUiDownloadsErrorsReportsManager 5]"));
        QVERIFY(!text.contains("[AbstractUiDownloadsErrorsReportsManager 6]"));
    }
};

// No icons or windows are involved, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TstUiErrorReports)
#include "tst_uierrorreports.moc"
