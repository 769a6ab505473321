// The records of converted files through the cache and the "downloads2"
// keeper over a real SQLite file.
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "qt/db/downloads/abstractdownloadsinfos3keeperinsql.h"
#include "qt/db/downloads/abstractdownloadssqltable2.h"
#include "../../tests/tables/testdatabase.h"
#include "testlogcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using Info3 = AbstractDownloadPersistentInfo3;

Info3 convertedRecord(const QString& mp3Dir, qint64 size)
{
    Info3 info;
    info.mp3 = {mp3Dir, {{mp3Dir + QStringLiteral("/a.mp3"), size}}};
    return info;
}

struct ConvertedFilesRig
{
    TestDatabase database;
    QSharedPointer<AbstractDownloadsSqlTable2> table =
        QSharedPointer<AbstractDownloadsSqlTable2>::create(database.db(), nullptr);
    QSharedPointer<AbstractDownloadsInfos3KeeperInSql> sql = QSharedPointer<AbstractDownloadsInfos3KeeperInSql>::create(table);
    AbstractDownloadsInfos3KeeperInCache cache{sql};
    QSignalSpy sqlUpdated{sql.data(), &AbstractDownloadsInfos3Keeper::updated};
    QSignalSpy cacheUpdated{&cache, &AbstractDownloadsInfos3Keeper::updated};
};

} // namespace

class TestConvertedFilesRecords : public QObject
{
    Q_OBJECT
private slots:
    // The table answers at once: every id is available and the first read fills the cache.
    void firstReadFillsTheCache()
    {
        ConvertedFilesRig rig;
        QVERIFY(rig.table->save(5, convertedRecord("/music", 10)));
        QSignalSpy info(&rig.cache, &AbstractDownloadsInfos3Keeper::info);
        for (qint64 id : {5, 77})
            QVERIFY(rig.cache.isInfoAvailable(id));
        QVERIFY(!rig.cache.isCached(5));
        QCOMPARE(rig.cache.availableInfo(5), convertedRecord("/music", 10));
        QVERIFY(rig.cache.isCached(5));
        QVERIFY(rig.cache.availableInfo(77).isEmpty());
        QCOMPARE(info.count(), 0);
        // Changed behind the cache: the copy answers until a foreign update drops it.
        QVERIFY(rig.table->save(5, convertedRecord("/other", 1)));
        QCOMPARE(rig.cache.availableInfo(5), convertedRecord("/music", 10));
        emit rig.sql->updated(5);
        QVERIFY(!rig.cache.isCached(5));
        QCOMPARE(rig.cache.availableInfo(5), convertedRecord("/other", 1));
    }

    void updatesThroughTheCache()
    {
        ConvertedFilesRig rig;
        QVERIFY(rig.table->save(5, convertedRecord("/music", 10)));
        rig.cache.availableInfo(5);

        // Nothing changes: answered at once, nothing written.
        rig.cache.update(5, convertedRecord("/music", 10), Info3::Mp3Part);
        rig.cache.update(5, convertedRecord("/ignored", 3), Info3::Mp4Part);
        QCOMPARE(rig.cacheUpdated.count(), 2);
        QCOMPARE(rig.sqlUpdated.count(), 0);

        // Two changes: both stored, the copy kept through both notifications.
        Info3 both = convertedRecord("/music", 11);
        both.mp4 = {QStringLiteral("/video"), {{QStringLiteral("/video/a.mp4"), 20}}};
        rig.cache.update(5, convertedRecord("/music", 11), Info3::Mp3Part);
        rig.cache.update(5, both, Info3::Mp4Part);
        QCOMPARE(rig.sqlUpdated.count(), 2);
        QCOMPARE(rig.cacheUpdated.count(), 4);
        QVERIFY(rig.cache.isCached(5));
        QCOMPARE(rig.cache.availableInfo(5), both);
        QCOMPARE(rig.table->read(5), both);

        // An id that is not cached goes straight to the table and drops nothing.
        rig.cache.update(6, convertedRecord("/six", 6));
        QCOMPARE(rig.table->read(6), convertedRecord("/six", 6));
        QVERIFY(rig.cache.isCached(5));
        QVERIFY(!rig.cache.isCached(6));

        QSignalSpy removed(&rig.cache, &AbstractDownloadsInfos3Keeper::removed);
        rig.cache.remove({5, 6});
        QCOMPARE(removed.count(), 1);
        QVERIFY(!rig.cache.isCached(5));
        QVERIFY(rig.cache.availableInfo(5).isEmpty());
        QCOMPARE(rig.database.rowCount("downloads2"), 0);
    }

    // Another connection holds the database: the write fails, the keeper
    // says so and announces the stored row first, and the cache keeps that.
    void refusedWriteLeavesTheCacheEqualToTheRow()
    {
        TestLogCapture log;
        ConvertedFilesRig rig;
        QVERIFY(rig.table->save(5, convertedRecord("/music", 10)));
        rig.cache.availableInfo(5);
        QVERIFY(rig.database.exec("PRAGMA busy_timeout=50"));
        SqlDatabaseManager other(rig.database.db()->databaseFilePath(), "convertedfilesholder",
                                 QSharedPointer<QRecursiveMutex>::create());
        QVERIFY(other.openDatabase());
        auto [begin, ok] = other.createQuery("BEGIN IMMEDIATE");
        QVERIFY(ok && begin.exec());

        QStringList order;
        connect(&rig.cache, &AbstractDownloadsInfos3Keeper::info, this, [&](qint64 id, Info3 info) {
            order << QStringLiteral("info %1 %2").arg(id).arg(info.mp3.dir);
        });
        connect(&rig.cache, &AbstractDownloadsInfos3Keeper::updated, this,
                [&](qint64 id) { order << QStringLiteral("updated %1").arg(id); });
        rig.cache.update(5, convertedRecord("/lost", 1), Info3::Mp3Part);
        QCOMPARE(order, (QStringList{"info 5 /music", "updated 5"}));
        QCOMPARE(rig.cache.availableInfo(5), convertedRecord("/music", 10));
        QCOMPARE(rig.table->read(5), rig.cache.availableInfo(5));
        QTRY_VERIFY(log.text().contains("[AbstractDownloadsInfos3KeeperInSql]: WARNING: failed to store"));

        auto [rollback, rollbackOk] = other.createQuery("ROLLBACK");
        QVERIFY(rollbackOk && rollback.exec());
        other.closeDatabase();
        rig.cache.update(5, convertedRecord("/kept", 2), Info3::Mp3Part);
        QCOMPARE(rig.table->read(5), convertedRecord("/kept", 2));
        QCOMPARE(rig.cache.availableInfo(5), convertedRecord("/kept", 2));
    }

    // Rows whose blobs do not read are records without converted files.
    void unreadableRowsAreEmptyRecords()
    {
        ConvertedFilesRig rig;
        QVERIFY(rig.database.exec("INSERT INTO downloads2 (id, mp3, mp4) VALUES (8, x'0102', x'ffffffff00')"));
        QVERIFY(rig.cache.availableInfo(8).isEmpty());
        QSignalSpy info(&rig.cache, &AbstractDownloadsInfos3Keeper::info);
        rig.cache.query(8);
        QCOMPARE(info.count(), 1);
        QVERIFY(info.first().at(1).value<Info3>().isEmpty());
    }

    // The connection is the keeper thread's: another thread gets nothing at
    // once and its query is answered from the keeper's thread.
    void otherThreadsAskAndWait()
    {
        ConvertedFilesRig rig;
        QVERIFY(rig.table->save(5, convertedRecord("/music", 10)));
        QSignalSpy info(&rig.cache, &AbstractDownloadsInfos3Keeper::info);
        bool available = true;
        std::unique_ptr<QThread> ui(QThread::create([&] {
            available = rig.cache.isInfoAvailable(5) || !rig.cache.availableInfo(5).isEmpty();
            rig.cache.query(5);
        }));
        ui->start();
        QVERIFY(ui->wait(5000));
        QVERIFY(!available);
        QTRY_COMPARE(info.count(), 1);
        QCOMPARE(info.first().at(1).value<Info3>(), convertedRecord("/music", 10));
        QVERIFY(rig.cache.isCached(5));
    }
};

QTEST_MAIN(TestConvertedFilesRecords)
#include "tst_convertedfilesrecords.moc"
