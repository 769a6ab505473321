// Storages, path questions and schedules from the user interface on this
// machine and the engine's records.
#include "files/abstractuistorageinfo.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "local/files/localuidownloadsscheduler.h"
#include "local/files/localuistoragesmanager.h"
#include "testlogcapture.h"
#include "uilocalfilesengine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

// The two entries have opposite values in all three flags, so a lookup that returned the wrong row
// could not pass the checks made on the second one. Rows follow the list order: 0 is System, 1 is
// Stick.
class TwoStorages : public AbstractUiStoragesInfosManager
{
public:
    QList<Info> infos() const override
    {
        return {{"System", "/", "/", false, true, false}, {"Stick", "/media/stick", "/media/stick", true, false, true}};
    }
};

// Hidden and System entries are listed too, so a leftover probe with a dot name would still show
// up. Without NoDotAndDotDot the list would never be empty.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Member order matters: storages is built from engine.space, and access listens to storages.
// Destruction runs the other way, so the manager under test goes before the engine it uses.
struct StoragesRig
{
    UiLocalFilesEngine engine;
    // With no infos manager this object has no storages to list; the rig is only for questions
    // about paths.
    LocalUiStoragesManager storages{engine.space, nullptr};
    QSignalSpy access{&storages, &AbstractUiStoragesManager::hasWriteAccessResult};
    QTemporaryDir dir;

    // True only if exactly one answer came before the call returned, with the path exactly as
    // asked and access granted. False therefore does not tell a refusal from an answer that did
    // not come.
    bool accessOf(const QString& path)
    {
        access.clear();
        storages.queryIfHasWriteAccess(path);
        return access.size() == 1 && access.first().at(0).toString() == path && access.first().at(1).toBool();
    }
};

} // namespace

class TestLocalUiStorages : public QObject
{
    Q_OBJECT
private slots:
    void storagesComeFromTheInfosManager()
    {
        UiLocalFilesEngine engine;
        LocalUiStoragesManager none(engine.space, nullptr);
        QCOMPARE(none.storagesCount(), 0);
        // The caller owns what storageInfo returns, hence the unique_ptr. A row past the end gives
        // null: row 0 of an empty list here, row 2 of two further down.
        QVERIFY(!std::unique_ptr<AbstractUiStorageInfo>(none.storageInfo(0)));
        QVERIFY(none.storagesInfos().isEmpty());

        auto infos = QSharedPointer<TwoStorages>::create();
        LocalUiStoragesManager two(engine.space, infos);
        QSignalSpy changed(&two, &AbstractUiStoragesManager::storagesChanged);
        QCOMPARE(two.storagesCount(), 2);
        std::unique_ptr<AbstractUiStorageInfo> stick(two.storageInfo(1));
        // Without a parent nothing else deletes the object, so the unique_ptr is its owner.
        QVERIFY(stick && !stick->parent());
        QCOMPARE(stick->label(), QString("Stick"));
        QCOMPARE(stick->path(), QString("/media/stick"));
        QVERIFY(stick->isUnrestrictedPathAppSpecific() && !stick->isPrimary() && stick->isRemovable());
        QVERIFY(!std::unique_ptr<AbstractUiStorageInfo>(two.storageInfo(2)));
        emit infos->infosChanged();
        QCOMPARE(changed.size(), 1);
    }

    // Every answer of the space manager is passed on, others' questions too.
    void freeSpaceAnswersCarryTheirPath()
    {
        StoragesRig rig;
        // Set before the question is asked, because the answer is made in the space manager's own
        // thread.
        rig.engine.space->available = 12345;
        QSignalSpy bytes(&rig.storages, &AbstractUiStoragesManager::bytesAvailableResult);
        rig.storages.queryBytesAvailable(rig.dir.path());
        // The answer comes back from another thread, so the test has to run the event loop until
        // it arrives; a plain comparison here would still see no signal.
        QTRY_COMPARE(bytes.size(), 1);
        QCOMPARE(bytes.first(), (QVariantList{rig.dir.path(), qint64(12345)}));
        rig.engine.space->asyncBytesAvailable(QStringLiteral("/asked/by/the/mover"));
        QTRY_COMPARE(bytes.size(), 2);
        QCOMPARE(bytes.last().at(0).toString(), QString("/asked/by/the/mover"));
    }

    void writeAccessProbesLeaveNothingBehind()
    {
        StoragesRig rig;
        QVERIFY(rig.accessOf(rig.dir.path()));
        QVERIFY(rig.accessOf(rig.dir.path() + "/"));
        // None of these three folders exists, so the answer is that of the nearest existing
        // parent, the temporary folder. The probe must not create them to find out, which the
        // empty listing below confirms.
        QVERIFY(rig.accessOf(rig.dir.path() + "/not/made/yet"));
        QVERIFY(entriesOf(rig.dir.path()).isEmpty());
    }

    void readOnlyFoldersHaveNoWriteAccess()
    {
        // Permission bits do not stop root from writing, so the refusals expected below would not
        // happen.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        StoragesRig rig;
        const QString locked = rig.dir.filePath("locked");
        QVERIFY(QDir().mkdir(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!rig.accessOf(locked));
        // The missing subfolder takes the answer of its locked parent; the walk up stops at the
        // first folder that exists and does not go on to the writable one above.
        QVERIFY(!rig.accessOf(locked + "/sub"));
        // Deleting entries of a folder needs write permission on it, so it is given back for the
        // cleanup of the temporary folder.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(entriesOf(locked).isEmpty());
    }

    // The walk up ends at "/", never at the process's current folder.
    void missingFoldersAreAnsweredForTheRootNeverTheCurrentFolder()
    {
        StoragesRig rig;
        const QString previous = QDir::currentPath();
        // The current folder is made a writable one on purpose: a walk that ended there would
        // answer true for the relative and the empty path, and the checks would fail.
        QVERIFY(QDir::setCurrent(rig.dir.path()));
        rig.access.clear();
        rig.storages.queryIfHasWriteAccess(QStringLiteral("/"));
        // Whether "/" is writable depends on the user running the test, so its answer is measured
        // and not assumed.
        const bool root = rig.access.value(0).value(1).toBool();
        rig.access.clear();
        rig.storages.queryIfHasWriteAccess(QStringLiteral("/nonexistent/x"));
        rig.storages.queryIfHasWriteAccess(QStringLiteral("relative/dir"));
        rig.storages.queryIfHasWriteAccess(QString());
        // Restored before the comparisons, since a failing one returns at once and would leave the
        // process inside a folder that is about to be deleted.
        QDir::setCurrent(previous);
        QCOMPARE(rig.access.size(), 3);
        QCOMPARE(rig.access.at(0), (QVariantList{QStringLiteral("/nonexistent/x"), root}));
        QCOMPARE(rig.access.at(1), (QVariantList{QStringLiteral("relative/dir"), false}));
        QCOMPARE(rig.access.at(2), (QVariantList{QString(), false}));
        QVERIFY(entriesOf(rig.dir.path()).isEmpty());
        QVERIFY(!QFileInfo::exists("/nonexistent"));
    }

    void validityIsAnsweredWithThePathAsGiven()
    {
        StoragesRig rig;
        QSignalSpy valid(&rig.storages, &AbstractUiStoragesManager::isValidAbsoluteFilePathResult);
        rig.storages.isValidAbsoluteFilePath(QStringLiteral("C:\\x"));
        rig.storages.isValidAbsoluteFilePath(QStringLiteral("/srv/a"));
        QCOMPARE(valid.size(), 2);
        QCOMPARE(valid.at(0), (QVariantList{QStringLiteral("C:\\x"), false}));
        QCOMPARE(valid.at(1), (QVariantList{QStringLiteral("/srv/a"), true}));
    }

    void scheduleRoundTrip()
    {
        auto keeper = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        LocalUiDownloadsScheduler scheduler(keeper);
        QVERIFY(!scheduler.isScheduled(1));
        QCOMPARE(scheduler.days(1) + scheduler.fromTime(1) + scheduler.toTime(1), 0);
        // 0x41 sets the lowest and the highest of the seven day bits, and 0 to 1439 are the first
        // and last minutes of a day (24 * 60 - 1), so the limits themselves must be accepted.
        scheduler.setSchedule(1, 0x41, 0, 1439);
        QVERIFY(scheduler.isScheduled(1));
        QCOMPARE(scheduler.days(1), 0x41);
        QCOMPARE(scheduler.fromTime(1), 0);
        QCOMPARE(scheduler.toTime(1), 1439);
        QCOMPARE(keeper->record(1).days, 0x41);
        scheduler.removeSchedule(1);
        QVERIFY(!scheduler.isScheduled(1) && !keeper->contains(1));
    }

    // Each row breaks one limit and keeps the other two values valid, so no check can hide behind
    // another. 0x80 is one above 0x7F, and 1440 is one above 1439.
    void schedulesOutsideTheWeekAreNotStored_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("days above 0x7F") << 0x80 << 0 << 60;
        QTest::newRow("negative days") << -1 << 0 << 60;
        QTest::newRow("from a minute too late") << 0x1 << 1440 << 60;
        QTest::newRow("negative to") << 0x1 << 0 << -1;
        QTest::newRow("to a minute too late") << 0x1 << 0 << 1440;
    }
    void schedulesOutsideTheWeekAreNotStored()
    {
        QFETCH(int, days);
        QFETCH(int, from);
        QFETCH(int, to);
        auto keeper = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        LocalUiDownloadsScheduler scheduler(keeper);
        // A valid schedule is stored first, so that a refused call is seen to keep all three old
        // values instead of clearing or partly replacing them.
        scheduler.setSchedule(2, 0x3, 60, 120);
        TestLogCapture log;
        scheduler.setSchedule(2, days, from, to);
        QVERIFY(log.text().contains("[LocalUiDownloadsScheduler]: refused the schedule"));
        QCOMPARE(scheduler.days(2), 0x3);
        QCOMPARE(scheduler.fromTime(2), 60);
        QCOMPARE(scheduler.toTime(2), 120);
    }
};

QTEST_MAIN(TestLocalUiStorages)
#include "tst_localuistorages.moc"
