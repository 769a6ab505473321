/*
 * Checks the figures that a Kpi object keeps about downloads: total, finished and failed, over a
 * number of days or, with -1, over the whole time. Each test joins an infos keeper, whose signals
 * drive the counting, to a real SQLite table in which the figures are stored after a delay. The
 * order matters: records put in the keeper before the Kpi is built are counted at its start, later
 * ones through signals, and stored figures take precedence over both when they can be read.
 */
#include <QtTest>
#include <QSignalSpy>

#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatasqltable.h"

namespace {

using Kpi = AbstractDownloadManagerKpi;
using Info = AbstractDownloadPersistentInfo;

// The real table, counting the writes that reach it.
class KpiCountingMiscData : public QtAppMiscDataKeeper
{
public:
    explicit KpiCountingMiscData(QSharedPointer<AbstractSqlDatabaseManager> db) : table(std::move(db)) {}

    QVariant read(const QString& name) override { return table.read(name); }
    bool write(const QString& name, const QVariant& value) override
    {
        // Counted before the table is asked, so a write that fails counts as well.
        ++writes;
        return table.write(name, value);
    }
    bool remove(const QString& name) override { return table.remove(name); }

    QtAppMiscDataSqlTable table;
    int writes = 0;
};

// Makes a record created the given number of days ago. Finished and failed can both be set, which
// is how the tests show that finished wins.
Info kpiRecord(int daysOld, bool finished, bool failed)
{
    Info info;
    info.creationTime = QDateTime::currentDateTime().addDays(-daysOld);
    if (finished) {
        info.flags = Info::FlagFinalDownload | Info::FlagFinished;
        info.finishedTime = info.creationTime;
    }
    if (failed)
        info.lastError = AbstractError(404, "HttpError", "s");
    return info;
}

// Builds the start of a stored value by hand, so version and count can be wrong while the rest is
// well formed. The archive figures in it are not zero, so they would show in the totals if a
// refused value were used after all.
QByteArray kpiStoredHeader(qint32 version, qint32 count)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned, because the byte layout of types such as QDateTime may depend on the stream version.
    out.setVersion(QDataStream::Qt_6_4);
    out << version << qint32(1) << qint32(1) << qint32(0) << QDateTime::currentDateTime() << count;
    return bytes;
}

} // namespace

class TstDownloadManagerKpi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void figuresSurviveRestart();
    void periodsAndArchive();
    void entryRules();
    void burstOfChangesIsWrittenOnce();
    void damagedStoredValueIsRebuilt_data();
    void damagedStoredValueIsRebuilt();
    void waitsForTheKeeperToLoad();
    void finishesOfABatchLookAtTheirOwnEntries();

private:
    QSharedPointer<KpiCountingMiscData> openMisc();

    QTemporaryDir m_dir;
    QString m_path;
};

// Qt Test calls this before each test and each data row, so each starts with a database file of
// its own. Within a test the path stays the same.
void TstDownloadManagerKpi::init()
{
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("kpi%1.sqlite").arg(++n));
}

// Opens the current file again under a new name. Calling it twice in one test therefore gives a
// second manager over the same stored data, which is how a restart is imitated.
QSharedPointer<KpiCountingMiscData> TstDownloadManagerKpi::openMisc()
{
    static int n = 0;
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_path, QStringLiteral("kpi%1").arg(++n));
    db->openDatabase();
    return QSharedPointer<KpiCountingMiscData>::create(db);
}

void TstDownloadManagerKpi::figuresSurviveRestart()
{
    // Four records: two are finished, the one that is both finished and failed counts as finished
    // only, and the third is failed. That makes 3 finished and 1 failed, the one 40 days old
    // included.
    const Kpi::Value expected{4, 3, 1};
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto misc = openMisc();
        Kpi kpi(infos, misc);
        kpi.setSaveDelayMs(10);
        infos->add({1, 2, 3, 4},
                   {kpiRecord(1, true, false), kpiRecord(2, true, true), kpiRecord(3, false, true),
                    kpiRecord(40, true, false)});
        QCOMPARE(kpi.kpi(-1), expected);
        // The save is delayed, so this runs the event loop until it happens. Leaving the block
        // before that would leave the second Kpi nothing to load.
        QTRY_COMPARE(misc->writes, 1);
    }
    // A new start over an empty keeper: the figures come from the table.
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    Kpi kpi(infos, openMisc());
    QCOMPARE(kpi.kpi(-1), expected);
    // The records 1, 2 and 3 days old fall within seven days; the finished one from 40 days ago
    // drops out, leaving 2 finished.
    QCOMPARE(kpi.kpi(7), (Kpi::Value{3, 2, 1}));
    QVERIFY(kpi.lastCalcTime().isValid());
    // Loaded figures are not rebuilt when the keeper is loaded later.
    infos->reset({});
    QCOMPARE(kpi.kpi(-1), expected);
}

void TstDownloadManagerKpi::periodsAndArchive()
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AbstractDownloadsInfosKeeper::InfosHash records;
    records.insert(1, AbstractDownloadsInfosKeeper::InfoPtr::create(kpiRecord(29, true, false)));
    records.insert(2, AbstractDownloadsInfosKeeper::InfoPtr::create(kpiRecord(30, false, true)));
    records.insert(3, AbstractDownloadsInfosKeeper::InfoPtr::create(kpiRecord(31, true, false)));
    infos->reset(records);
    Kpi kpi(infos, openMisc());

    QCOMPARE(kpi.kpi(7), (Kpi::Value{0, 0, 0}));
    // The limit is inclusive: a record exactly 29 days old counts for 29 days, and the one of 30
    // days joins only at 30.
    QCOMPARE(kpi.kpi(29), (Kpi::Value{1, 1, 0}));
    QCOMPARE(kpi.kpi(30), (Kpi::Value{2, 1, 1}));
    QCOMPARE(kpi.kpi(31), (Kpi::Value{3, 2, 1}));
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{3, 2, 1}));
    QCOMPARE(kpi.lastCalcTime().date(), QDate::currentDate().addDays(-31));
}

void TstDownloadManagerKpi::entryRules()
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    infos->add({1, 2, 3}, {kpiRecord(0, false, false), kpiRecord(0, false, false), kpiRecord(0, false, false)});
    auto misc = openMisc();
    Kpi kpi(infos, misc);
    QSignalSpy changed(&kpi, &Kpi::changed);
    // Changes a copy of the record and hands it back through update(), so the Kpi hears of it in
    // the same way as of a real change.
    auto edit = [&](qint64 id, const std::function<void(Info&)>& change) {
        Info info = infos->info(id);
        change(info);
        infos->update(id, info);
    };

    // Only a new date: no change.
    edit(1, [](Info& i) { i.creationTime = i.creationTime.addSecs(-5); });
    QCOMPARE(changed.size(), 0);

    // Failed, then finished: counted as finished and still marked failed.
    edit(1, [](Info& i) { i.lastError = AbstractError(4, "GenericError", "s"); });
    QCOMPARE(changed.size(), 1);
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{3, 0, 1}));
    edit(1, [](Info& i) { i.flags |= Info::FlagFinished; });
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{3, 1, 0}));
    // Finished, then an error: still finished.
    edit(2, [](Info& i) { i.flags |= Info::FlagFinished; });
    // Takes the finished flag away and sets an error in one step. The count stays at 2 finished,
    // so a finish once counted is not undone by a later state.
    edit(2, [](Info& i) {
        i.flags &= ~quint64(Info::FlagFinished);
        i.lastError = AbstractError(1, "QtFileError", "s");
    });
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{3, 2, 0}));

    // Removing: the plain one goes, finished ones stay; unknown ids are skipped.
    infos->remove({1, 3, 77});
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{2, 2, 0}));
    // Changes for ids without records add nothing.
    emit infos->changed({88});
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{2, 2, 0}));
}

void TstDownloadManagerKpi::burstOfChangesIsWrittenOnce()
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto misc = openMisc();
    Kpi kpi(infos, misc);
    kpi.setSaveDelayMs(100);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        infos->add(i + 1, kpiRecord(0, i % 2 == 0, false));
    // Guards the premise of the test: on a machine so slow that the loop outlasts the delay, the
    // write counts below would say nothing.
    QVERIFY(clock.elapsed() < 100);
    QCOMPARE(misc->writes, 0);
    QTRY_COMPARE(misc->writes, 1);
    // Longer than the save delay, so a second write still waiting would show up.
    QTest::qWait(150);
    QCOMPARE(misc->writes, 1);
    Kpi::Data stored;
    QVERIFY(Kpi::fromStoredForm(misc->read(Kpi::MiscDataName).toByteArray(), stored));
    QCOMPARE(stored.entries.size(), 20);
}

void TstDownloadManagerKpi::damagedStoredValueIsRebuilt_data()
{
    QTest::addColumn<QByteArray>("stored");

    const QByteArray good = kpiStoredHeader(2, 0);
    QTest::newRow("empty") << QByteArray();
    // Well formed apart from its version, so only the version check can refuse it.
    QTest::newRow("format 1") << kpiStoredHeader(1, 0);
    QTest::newRow("negative count") << kpiStoredHeader(2, -1);
    // The largest 32-bit count with ten bytes behind it: a reader that reserved room by the count
    // alone would ask for over two billion entries.
    QTest::newRow("huge count, 10 bytes behind") << kpiStoredHeader(2, 2147483647) + QByteArray(10, '\1');
    QTest::newRow("cut in the header") << good.left(good.size() - 2);
    QByteArray oneEntry = kpiStoredHeader(2, 1);
    {
        // Append is needed to put the entry behind the header; otherwise writing would start at
        // position 0.
        QDataStream out(&oneEntry, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << qint64(5) << QDateTime::currentDateTime() << qint8(1) << qint8(0);
    }
    QTest::newRow("cut in an entry") << oneEntry.left(oneEntry.size() - 1);
    QTest::newRow("not a stream") << QByteArray("garbage");
}

void TstDownloadManagerKpi::damagedStoredValueIsRebuilt()
{
    QFETCH(QByteArray, stored);
    auto misc = openMisc();
    // Stored before the Kpi exists, so this is the value it finds when it loads. Were the archive
    // in it added to the two records below, the result would be 3 total and 2 finished.
    QVERIFY(misc->write(Kpi::MiscDataName, stored));

    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    infos->add({1, 2}, {kpiRecord(1, true, false), kpiRecord(1, false, true)});
    Kpi kpi(infos, misc);
    // The stored archive (1 total, 1 finished) must not survive in any form.
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{2, 1, 1}));
}

// With nothing stored and a keeper not yet loaded, the figures stay at zero and there is no
// calculation time. The later reset() triggers the count, unlike in figuresSurviveRestart(), where
// the table had already supplied the figures.
void TstDownloadManagerKpi::waitsForTheKeeperToLoad()
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    Kpi kpi(infos, openMisc());
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{}));
    QVERIFY(!kpi.lastCalcTime().isValid());
    AbstractDownloadsInfosKeeper::InfosHash records;
    records.insert(1, AbstractDownloadsInfosKeeper::InfoPtr::create(kpiRecord(2, true, false)));
    infos->reset(records);
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{1, 1, 0}));
}


// A batch's downloads finishing one by one: each finish looks at the entries
// changed since the last, not at every entry; one grown old by a new date
// alone is still archived at the next finish.
void TstDownloadManagerKpi::finishesOfABatchLookAtTheirOwnEntries()
{
    const int n = 2000;
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QList<qint64> ids;
    QList<Info> records;
    for (qint64 id = 1; id <= n; ++id) {
        ids.append(id);
        records.append(kpiRecord(0, false, false));
    }
    infos->add(ids, records);
    Kpi kpi(infos, openMisc());
    const auto edit = [&](qint64 id, const std::function<void(Info&)>& change) {
        Info info = infos->info(id);
        change(info);
        infos->update(id, info);
    };
    const auto finish = [](Info& i) { i.flags |= Info::FlagFinalDownload | Info::FlagFinished; };
    // Taken after construction, so the visits made while building the figures are left out of the
    // bound.
    const qint64 atStart = kpi.entriesVisitedCount();

    // The first finish comes before record 1 gets its old date, so it cannot archive that record;
    // a later finish has to notice it.
    edit(2, finish);
    edit(1, [](Info& i) { i.creationTime = i.creationTime.addDays(-40); });
    for (qint64 id = 3; id <= n; ++id)
        edit(id, finish);

    const qint64 visits = kpi.entriesVisitedCount() - atStart;
    // The first finish walks them all, and so may one at a quarter hour's turn.
    QVERIFY2(visits <= 4 * n, qPrintable(QStringLiteral("%1 entries looked at for %2 finishes").arg(visits).arg(n - 1)));
    QCOMPARE(kpi.kpi(-1), (Kpi::Value{n, n - 1, 0}));
    QCOMPARE(kpi.kpi(31), (Kpi::Value{n, n - 1, 0})); // the old one counts as archived
    // Record 1 is now 40 days old and outside the 29 days, and it never finished, so the total
    // drops by one while finished stays the same.
    QCOMPARE(kpi.kpi(29), (Kpi::Value{n - 1, n - 1, 0}));
}

QTEST_GUILESS_MAIN(TstDownloadManagerKpi)
#include "tst_downloadmanagerkpi.moc"
