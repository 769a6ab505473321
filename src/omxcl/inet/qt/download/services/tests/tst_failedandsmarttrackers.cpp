#include "abstractfaileddownloadstracker.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "smartdownloadstracker.h"
#include "testparentsumminfosource.h"

#include <QSignalSpy>
#include <QTest>

namespace {
constexpr qint64 FailMiB = 1024 * 1024;

// The downloads tracker's reports are given by the test; the records are real.
struct ReportsRig
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> parents = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        QSharedPointer<AbstractDownloadsInfosKeeper>::create(),
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(), parents, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractFailedDownloadsTracker> failed =
        QSharedPointer<AbstractFailedDownloadsTracker>::create(tracker, infos);
    SmartDownloadsTracker smart{tracker, failed, infos, parents};
    QSignalSpy failedReports{failed.data(), &AbstractFailedDownloadsTracker::downloadsFailed};
    QSignalSpy smartFinished{&smart, &SmartDownloadsTracker::downloadsFinished};
    QSignalSpy smartFailed{&smart, &SmartDownloadsTracker::downloadsFailed};

    // One file of `size` bytes (-1 unknown) with `done` of them downloaded.
    void setProgress(qint64 id, qint64 size, qint64 done, qint64 parent = -1, QList<qint64> children = {})
    {
        AbstractDownloadPersistentInfo info;
        info.parentDownloadId = parent;
        info.rarelySet.edit().childrenDownloadsIds = children;
        AbstractDownloadFileInfo file;
        file.size = size;
        file.sections.append({0, size == -1 ? done : size, done});
        info.files.append(file);
        if (infos->contains(id))
            infos->update(id, info);
        else
            infos->add(id, info);
    }
    QList<qint64> lastFailedReport() const
    {
        return failedReports.isEmpty() ? QList<qint64>() : failedReports.last().at(0).value<QList<qint64>>();
    }
    void setParent(qint64 id, bool running, bool finished, bool mayStart)
    {
        AbstractDownloadSummInfo s;
        s.live.edit().running = running;
        s.finished = finished;
        s.startedFinished = s.startedUnfinished = mayStart;
        parents->summaries.insert(id, s);
    }
};
} // namespace

class TestFailedAndSmartTrackers : public QObject
{
    Q_OBJECT
private slots:
    void failuresReportedAgainOnlyAfterProgress()
    {
        ReportsRig rig;
        rig.setProgress(1, 100 * FailMiB, 10 * FailMiB);
        rig.setProgress(2, qint64(1024) * FailMiB, 10 * FailMiB);
        rig.setProgress(3, -1, 0);
        emit rig.tracker->downloadsFailed({1, 2, 3, 99});
        QCOMPARE(rig.lastFailedReport(), (QList<qint64>{1, 2, 3}));
        emit rig.tracker->downloadsFailed({1, 2});
        emit rig.tracker->downloadsFailed({1, 2});
        QCOMPARE(rig.failedReports.size(), 1);

        rig.setProgress(1, 100 * FailMiB, 15 * FailMiB);
        rig.setProgress(2, qint64(1024) * FailMiB, 15 * FailMiB);
        rig.setProgress(3, -1, 3 * FailMiB);
        emit rig.tracker->downloadsFailed({1, 2, 3});
        QCOMPARE(rig.lastFailedReport(), (QList<qint64>{1, 3})); // 5 MiB are under 1 % of 1 GiB
        rig.setProgress(1, 100 * FailMiB, 17 * FailMiB);
        emit rig.tracker->downloadsFailed({1});
        QCOMPARE(rig.failedReports.size(), 2); // counted from the last report, not the first

        emit rig.tracker->downloadsFinished({2});
        emit rig.tracker->downloadsFailed({2});
        QCOMPARE(rig.lastFailedReport(), QList<qint64>{2});
        QCOMPARE(rig.smartFailed.size(), 3); // the smart tracker passes plain downloads on
    }

    void parentsReportedOnceWhenDone()
    {
        ReportsRig rig;
        rig.setProgress(10, -1, 0, -1, {11, 12, 13});
        for (qint64 child : {11, 12, 13})
            rig.setProgress(child, 5, 5, 10);
        rig.setProgress(20, 5, 5);

        rig.setParent(10, true, false, true); // another child runs
        emit rig.tracker->downloadsFinished({11, 20});
        QCOMPARE(rig.smartFinished.size(), 1);
        QCOMPARE(rig.smartFinished.at(0).at(0).value<QList<qint64>>(), QList<qint64>{20});

        rig.setParent(10, false, false, true); // a child waits to start
        emit rig.tracker->downloadsFinished({12});
        QCOMPARE(rig.smartFinished.size(), 1);

        rig.setParent(10, false, true, true); // the last child finished
        emit rig.tracker->downloadsFinished({13, 12, 20});
        QCOMPARE(rig.smartFinished.size(), 2);
        QCOMPARE(rig.smartFinished.at(1).at(0).value<QList<qint64>>(), (QList<qint64>{20, 10}));

        rig.setParent(10, false, false, false); // the others are paused and none runs
        emit rig.tracker->downloadsFinished({11});
        QCOMPARE(rig.smartFinished.last().at(0).value<QList<qint64>>(), QList<qint64>{10});

        // A parent reported through itself, and one whose record went.
        emit rig.tracker->downloadsFinished({10});
        QCOMPARE(rig.smartFinished.last().at(0).value<QList<qint64>>(), QList<qint64>{10});
        rig.infos->remove({10});
        const int before = int(rig.smartFinished.size());
        emit rig.tracker->downloadsFinished({11});
        QCOMPARE(rig.smartFinished.size(), before);
    }
};

QTEST_GUILESS_MAIN(TestFailedAndSmartTrackers)
#include "tst_failedandsmarttrackers.moc"
