/*
 * Checks the free-space answers of the storage manager against the real file systems of the
 * machine. Each test sends paths through asyncBytesAvailable and reads the bytesAvailableResult
 * signals caught by the rig's spy, each carrying the path and a byte count. A query from the
 * manager's own thread must be answered before the call returns, while one from another thread is
 * answered only once the event loop runs.
 */
#include "abstractdownloadsstoragesavailablespacemanager.h"
#include "callfromanotherthread.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Other writers on the machine move the free space while a test runs.
constexpr qint64 kFreeSpaceSlack = 512ll * 1024 * 1024;

struct FreeSpaceRig
{
    // The declaration order matters: the manager is built from storages, and the spy attaches to
    // the finished manager.
    QSharedPointer<QtStoragesMonitor> storages =
        QSharedPointer<QtStoragesMonitor>::create(QSharedPointer<QtMountedStoragesLimitedProvider>::create());
    // The other services take no part in the queries.
    AbstractDownloadsStoragesAvailableSpaceManager manager{storages, nullptr, nullptr, nullptr, nullptr};
    QSignalSpy answers{&manager, &AbstractDownloadsStoragesAvailableSpaceManager::bytesAvailableResult};
};
} // namespace

class TestFreeSpace : public QObject
{
    Q_OBJECT
private slots:
    void folderNotCreatedYetCountsAsItsNearestExistingFolder_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("temp folder") << QDir::tempPath();
        // Another file system where there is one: the answer must be that storage's.
        if (QStorageInfo("/dev/shm").isValid() &&
            QStorageInfo("/dev/shm").rootPath() != QStorageInfo(QDir::tempPath()).rootPath())
            QTest::newRow("/dev/shm") << QStringLiteral("/dev/shm");
    }
    void folderNotCreatedYetCountsAsItsNearestExistingFolder()
    {
        QFETCH(QString, base);
        QTemporaryDir dir(base + "/vlt-freespace-XXXXXX");
        QVERIFY(dir.isValid());
        FreeSpaceRig rig;
        const QString notYet = dir.filePath("not/created/yet");
        rig.manager.asyncBytesAvailable(notYet);
        // Measured on the existing temporary folder, since the queried path is never created. It
        // is read after the query, so the two numbers may differ slightly.
        const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
        QCOMPARE(rig.answers.size(), 1);
        QCOMPARE(rig.answers.at(0).at(0).toString(), notYet);
        const qint64 answer = rig.answers.at(0).at(1).toLongLong();
        // Needed beside the slack check: on a disk with 100 MiB left, an answer of -1 would still
        // lie within the 512 MiB slack.
        QVERIFY(answer > 0);
        QVERIFY2(qAbs(answer - expected) < kFreeSpaceSlack, qPrintable(QString("%1 vs %2").arg(answer).arg(expected)));
    }

    void noStorageGivesMinusOne_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral("relative/folder");
    }
    void noStorageGivesMinusOne()
    {
        QFETCH(QString, path);
        FreeSpaceRig rig;
        rig.manager.asyncBytesAvailable(path);
        QCOMPARE(rig.answers.size(), 1);
        // The path must come back exactly as given, so a caller can match the answer to its query;
        // a relative path is not resolved against the working directory.
        QCOMPARE(rig.answers.at(0), (QVariantList{path, qint64(-1)}));
    }

    void twoQueriesFromAnotherThreadGiveTwoAnswers()
    {
        FreeSpaceRig rig;
        const QString path = QDir::tempPath() + "/";
        callFromAnotherThread([&] {
            rig.manager.asyncBytesAvailable(path);
            rig.manager.asyncBytesAvailable(path);
        });
        QVERIFY(rig.answers.isEmpty()); // answered in the manager's thread
        // Runs the event loop until both answers are in or the wait times out. Two equal queries
        // must not be merged into one answer.
        QTRY_COMPARE(rig.answers.size(), 2);
        for (const auto& answer : std::as_const(rig.answers)) {
            QCOMPARE(answer.at(0).toString(), path);
            QVERIFY(answer.at(1).toLongLong() > 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestFreeSpace)
#include "tst_freespace.moc"
