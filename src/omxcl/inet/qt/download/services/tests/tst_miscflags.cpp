/*
 * Checks how the per-download flag words and the rows of downloadsMiscFlags stay in step, reading
 * the table directly after each step. Each test joins a database, a keeper of download infos and a
 * manager that writes through an SQL store. The keeper decides what is stored: flags of an id it
 * does not hold wait in the manager until the add, and a row goes once its id is removed or absent
 * from a load. A second manager on the same database plays a restart.
 */
#include "downloadsmiscflagssqlstore.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "testdatabase.h"

#include <QTest>

namespace {

// The expected rows are written as plain numbers and rest on this bit being 1: joined with 0x4 it
// gives the stored 5.
constexpr int kMiscAllowedDuplicate = AbstractDownloadsMiscFlagsManager::AllowedDuplicate;

// The rows of the table as downloadId -> flags.
QHash<qint64, qint64> miscFlagRows(TestDatabase& database)
{
    QHash<qint64, qint64> rows;
    auto [q, ok] = database.db()->createQuery(QStringLiteral("SELECT downloadId, flags FROM downloadsMiscFlags"));
    // A query that cannot run gives the same empty result as an empty table, so isEmpty() alone
    // does not prove that the table exists.
    if (!ok || !q.exec())
        return rows;
    while (q.next())
        rows.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    return rows;
}

// Every call makes a new store, so two managers share nothing but the database and, where the same
// one is passed, the keeper.
QSharedPointer<AbstractDownloadsMiscFlagsManager> miscFlagsManager(TestDatabase& database,
                                                                   const QSharedPointer<AbstractDownloadsInfosKeeper>& infos)
{
    return QSharedPointer<AbstractDownloadsMiscFlagsManager>::create(
        QSharedPointer<DownloadsMiscFlagsSqlStore>::create(database.db()), infos);
}

void loadMiscFlagsInfos(AbstractDownloadsInfosKeeper& infos, const QList<qint64>& ids)
{
    // Only the ids matter here, so the records are left at their defaults. The reset replaces the
    // whole set: loading {7} after {7, 8} drops 8.
    AbstractDownloadsInfosKeeper::InfosHash hash;
    for (qint64 id : ids)
        hash.insert(id, QSharedPointer<AbstractDownloadPersistentInfo>::create());
    infos.reset(hash);
}

} // namespace

class TestMiscFlags : public QObject
{
    Q_OBJECT
private slots:
    void flagsOfANewDownloadWaitForItsAdd()
    {
        TestDatabase database;
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        loadMiscFlagsInfos(*infos, {1});
        auto manager = miscFlagsManager(database, infos);

        // Not added yet: known at once, stored only at the add.
        manager->setFlags(5, kMiscAllowedDuplicate, true);
        QVERIFY(manager->hasFlags(5, kMiscAllowedDuplicate));
        manager->setFlags(6, kMiscAllowedDuplicate, true);
        // The word is back at 0 before the add, so the add must leave no row for 6.
        manager->setFlags(6, kMiscAllowedDuplicate, false);
        QVERIFY(!manager->hasFlags(6, kMiscAllowedDuplicate));
        QVERIFY(miscFlagRows(database).isEmpty());
        infos->add({5, 6}, {AbstractDownloadPersistentInfo(), AbstractDownloadPersistentInfo()});
        QCOMPARE(miscFlagRows(database), (QHash<qint64, qint64>{{5, 1}}));
        QVERIFY(manager->hasFlags(5, kMiscAllowedDuplicate));

        // A known download: written at once, and only when the word changes.
        manager->setFlags(1, 0x4, false);
        // Clearing a bit that is not set leaves the word of 1 at 0, so the one row is still that
        // of 5.
        QCOMPARE(miscFlagRows(database).size(), 1);
        manager->setFlags(1, 0x4 | kMiscAllowedDuplicate, true);
        manager->setFlags(5, 0x4, true);
        QCOMPARE(miscFlagRows(database), (QHash<qint64, qint64>{{1, 5}, {5, 5}}));
        QVERIFY(!manager->hasFlags(1, 0x2));

        // Its row goes with the download.
        infos->remove({5});
        QCOMPARE(miscFlagRows(database), (QHash<qint64, qint64>{{1, 5}}));
        QVERIFY(!manager->hasFlags(5, kMiscAllowedDuplicate));

        // Kept across a restart.
        auto again = miscFlagsManager(database, infos);
        QVERIFY(again->hasFlags(1, 0x4));
    }

    void rowsOfDownloadsThatAreGoneAreDropped()
    {
        TestDatabase database;
        {
            // The scope ends both the keeper and the manager, so only the rows outlive it.
            auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
            loadMiscFlagsInfos(*infos, {7, 8, 9});
            auto manager = miscFlagsManager(database, infos);
            for (qint64 id : {7, 8, 9})
                manager->setFlags(id, kMiscAllowedDuplicate, true);
        }
        QCOMPARE(miscFlagRows(database).size(), 3);

        // The keeper already loaded when the manager starts.
        auto loaded = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        loadMiscFlagsInfos(*loaded, {7, 8});
        // The manager is dropped within this statement, so row 9 must already be gone when it
        // ends.
        miscFlagsManager(database, loaded);
        QCOMPARE(miscFlagRows(database), (QHash<qint64, qint64>{{7, 1}, {8, 1}}));

        // Or loaded after it.
        auto later = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto manager = miscFlagsManager(database, later);
        // A keeper that has not loaded yet is empty too, and that must not count as every download
        // being gone.
        QVERIFY(manager->hasFlags(8, kMiscAllowedDuplicate));
        loadMiscFlagsInfos(*later, {7});
        QCOMPARE(miscFlagRows(database), (QHash<qint64, qint64>{{7, 1}}));
        QVERIFY(!manager->hasFlags(8, kMiscAllowedDuplicate));
    }

    void rowsWithoutANumberKeyAreSkipped()
    {
        TestDatabase database;
        // A table written by something else, with a key column that takes text.
        QVERIFY(database.exec("CREATE TABLE downloadsMiscFlags (downloadId TEXT, flags INTEGER, PRIMARY KEY (downloadId))"));
        QVERIFY(database.exec("INSERT INTO downloadsMiscFlags VALUES ('abc', 1), ('12', 1), (NULL, 1)"));
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto manager = miscFlagsManager(database, infos);
        // The text '12' is read as 12, while 'abc' and NULL would both turn into 0 if converted
        // blindly, which the check of id 0 rules out.
        QVERIFY(manager->hasFlags(12, kMiscAllowedDuplicate));
        QVERIFY(!manager->hasFlags(0, kMiscAllowedDuplicate));
    }
};

QTEST_GUILESS_MAIN(TestMiscFlags)
#include "tst_miscflags.moc"
