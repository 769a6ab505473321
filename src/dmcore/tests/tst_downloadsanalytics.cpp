// Analytics events of added, finished and failed downloads, from the real
// records keeper and the real finished/failed trackers into a recording sink.
#include "analytics/dmcoredownloadsanalytics.h"
#include "app/qt/qtabstractanalytics.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "testparentsumminfosource.h"

#include <QTest>

namespace {

// Stands in for the real analytics and keeps the events in the order they arrive, parameters
// untouched, so tests can pick them by index and check even their value types.
class AnalyticsRecordingSink : public QtAbstractAnalytics
{
    Q_OBJECT
public:
    QList<std::pair<QString, QVariantHash>> events;
    void logEvent(QString name, QVariantHash params) override { events.append({name, params}); }
};

// The engine's sources of the three moments, built as the engine builds them.
struct AnalyticsRig
{
    // The other members are built by their initialisers before this body runs, in the order
    // declared, so the four objects passed here already exist.
    AnalyticsRig()
    {
        analytics = std::make_unique<DmCoreDownloadsAnalytics>(sink, buildAndAdd, infos, smart);
    }

    // Puts a record into infos without announcing it; the tests emit the signals themselves. An
    // empty size list gives a download with no files.
    void add(qint64 id, const QString& moduleUid, QList<qint64> fileSizes, AbstractError error = {})
    {
        AbstractDownloadPersistentInfo info;
        info.moduleUid = moduleUid;
        for (qint64 size : fileSizes) {
            AbstractDownloadFileInfo file;
            file.size = size;
            info.files.append(file);
        }
        info.lastError = std::move(error);
        infos->add(id, info);
    }

    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    // The tracker gets info keepers of its own, so records put into infos are known to failed,
    // smart and analytics but not to it.
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        QSharedPointer<AbstractDownloadsInfosKeeper>::create(),
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(), parents, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractFailedDownloadsTracker> failed =
        QSharedPointer<AbstractFailedDownloadsTracker>::create(tracker, infos);
    QSharedPointer<SmartDownloadsTracker> smart =
        QSharedPointer<SmartDownloadsTracker>::create(tracker, failed, infos, parents);
    // Only the sender of added() here, hence the null collaborators; it must not be asked to build
    // anything.
    QSharedPointer<AbstractDownloadBuildAndAdd> buildAndAdd = QSharedPointer<AbstractDownloadBuildAndAdd>::create(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QSharedPointer<AnalyticsRecordingSink> sink = QSharedPointer<AnalyticsRecordingSink>::create();
    // Declared last, so it is destroyed before the objects whose signals it receives.
    std::unique_ptr<DmCoreDownloadsAnalytics> analytics;
};

constexpr qint64 analyticsMiB = 1024 * 1024;

} // namespace

class TstDownloadsAnalytics : public QObject
{
    Q_OBJECT
private slots:
    void threeMomentsOfADownload()
    {
        AnalyticsRig r;
        r.add(5, "downloadsweb", {3 * analyticsMiB + 1, 10});
        emit r.buildAndAdd->added(5, true);
        // The analytics object is given smart and not this tracker, so the event also shows that
        // smart passes the signal on. It must do so within the emit, since no event loop runs
        // before the checks.
        emit r.tracker->downloadsFinished({5});
        emit r.tracker->downloadsFailed({5});
        QCOMPARE(r.sink->events.size(), 3);
        for (const auto& [name, params] : std::as_const(r.sink->events))
            QCOMPARE(name, "download");
        // Whole hashes are compared, so a parameter too many fails as well, such as has_error on
        // anything but the failed event. The size is (3 * 1048576 + 1) / 1048576 = 3; the second
        // file's 10 bytes play no part.
        const QVariantHash plain{{"download_event", "download_added"}, {"module_uid", "downloadsweb"},
                                 {"file_size_mb", qint64(3)}};
        QCOMPARE(r.sink->events.at(0).second, plain);
        QVariantHash finished = plain;
        finished.insert("download_event", "download_finished");
        QCOMPARE(r.sink->events.at(1).second, finished);
        QVariantHash failed = plain;
        failed.insert("download_event", "download_failed");
        failed.insert("has_error", false);
        QCOMPARE(r.sink->events.at(2).second, failed);
        // QVariant compares numbers across integer types, so the check above would also accept an
        // int 3; the type needs its own check.
        QCOMPARE(r.sink->events.at(2).second.value("file_size_mb").userType(), QMetaType::LongLong);
    }

    void sizeOfTheFirstFile_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("mb");
        QTest::newRow("a byte short of a MiB") << QList<qint64>{analyticsMiB - 1} << qint64(0);
        QTest::newRow("3 MiB and a byte") << QList<qint64>{3 * analyticsMiB + 1} << qint64(3);
        QTest::newRow("only the first file counts") << QList<qint64>{0, 50 * analyticsMiB} << qint64(0);
        QTest::newRow("no file") << QList<qint64>() << qint64(-1);
        // Dividing -1 by a MiB would give 0, a known size, so the negative case has to be caught
        // before the division.
        QTest::newRow("size still open") << QList<qint64>{-1, analyticsMiB} << qint64(-1);
        // 5000 * 1024 MiB = 5120000 MiB. The byte count is far above 32 bits though the result
        // fits.
        QTest::newRow("beyond 32 bits") << QList<qint64>{qint64(5000) * analyticsMiB * 1024} << qint64(5120000);
    }
    void sizeOfTheFirstFile()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, mb);
        AnalyticsRig r;
        r.add(1, "downloadstorrent", sizes);
        emit r.buildAndAdd->added(1, false);
        QCOMPARE(r.sink->events.size(), 1);
        QCOMPARE(r.sink->events.first().second.value("file_size_mb"), QVariant(mb));
    }

    // Several failures come in list order, each with its own last error;
    // an error of code 0 gives only "has_error" false.
    void failuresCarryTheirLastError()
    {
        AnalyticsRig r;
        r.add(1, "downloadsweb", {}, AbstractError(404, "HttpError", "src/wwwdownload.cpp,77", "Not Found"));
        // Category and text are filled, yet the code 0 alone decides that there is no error.
        r.add(2, "downloadsweb", {}, AbstractError(0, "HttpError", "src/wwwdownload.cpp,80", "ignored"));
        // Id 2 comes first, so the expected order cannot be mistaken for order by id.
        emit r.tracker->downloadsFailed({2, 1});
        QCOMPARE(r.sink->events.size(), 2);
        const QVariantHash noError = r.sink->events.at(0).second;
        QCOMPARE(noError.value("has_error"), QVariant(false));
        for (const char* key : {"error_code", "error_category", "error_source", "error_description"})
            QVERIFY2(!noError.contains(key), key);
        const QVariantHash withError = r.sink->events.at(1).second;
        QCOMPARE(withError.value("has_error"), QVariant(true));
        QCOMPARE(withError.value("error_code"), QVariant(404));
        QCOMPARE(withError.value("error_category"), QVariant("HttpError"));
        QCOMPARE(withError.value("error_source"), QVariant("src/wwwdownload.cpp,77"));
        QCOMPARE(withError.value("error_description"), QVariant("Not Found"));
        QCOMPARE(withError.value("file_size_mb"), QVariant(qint64(-1)));
    }

    // Nothing reaches a sink for a record already gone, nor once the sink is
    // destroyed; a sink gone before construction is never looked for again.
    void goneRecordsAndGoneSinksLogNothing()
    {
        AnalyticsRig r;
        // Nothing was added under 99, so there is no record to describe and no event.
        emit r.buildAndAdd->added(99, false);
        emit r.tracker->downloadsFinished({99});
        QVERIFY(r.sink->events.isEmpty());

        // The record exists this time, so the signals below get as far as the missing sink.
        r.add(1, "downloadsweb", {10});
        QWeakPointer<AnalyticsRecordingSink> watched = r.sink;
        r.sink.reset();
        // The rig held the only strong reference; this would fail if the analytics object kept the
        // sink alive.
        QVERIFY(!watched);
        emit r.buildAndAdd->added(1, false);
        emit r.tracker->downloadsFinished({1});

        QWeakPointer<QtAbstractAnalytics> gone;
        {
            auto early = QSharedPointer<AnalyticsRecordingSink>::create();
            gone = early;
        }
        DmCoreDownloadsAnalytics dead(gone, r.buildAndAdd, r.infos, r.smart);
        // disconnect() answers whether there was a connection to undo.
        QVERIFY(!QObject::disconnect(r.buildAndAdd.data(), &AbstractDownloadBuildAndAdd::added, &dead, nullptr));
        QVERIFY(!QObject::disconnect(r.smart.data(), &SmartDownloadsTracker::downloadsFinished, &dead, nullptr));
        // The live object is the counter-check: it was connected at construction and stays so
        // after its sink has gone.
        QVERIFY(QObject::disconnect(r.smart.data(), &SmartDownloadsTracker::downloadsFailed, r.analytics.get(),
                                    nullptr));
    }
};

QTEST_GUILESS_MAIN(TstDownloadsAnalytics)
#include "tst_downloadsanalytics.moc"
