// The errors-ever collector and the two statistics keepers of the update
// check on a real misc-data table in a temporary SQLite file; a restart is
// new objects on the same file.
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/errorlocationcode.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "stats/downloadserrorsautomaticreportkeeper.h"
#include "stats/downloadserrorsevercollector.h"
#include "stats/downloadsfilesystemsautomaticreportkeeper.h"
#include "testdatabase.h"
#include "testlogcapture.h"
#include "testparentsumminfosource.h"

#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

// The real table, with its writes counted and, when a test says so, refused.
class StatsMiscData : public QtAppMiscDataKeeper
{
public:
    explicit StatsMiscData(QSharedPointer<AbstractSqlDatabaseManager> db) : table(std::move(db)) {}
    QVariant read(const QString& name) override { return table.read(name); }
    bool write(const QString& name, const QVariant& value) override
    {
        ++writes[name];
        return !refuseWrites && table.write(name, value);
    }
    bool remove(const QString& name) override { return table.remove(name); }

    QtAppMiscDataSqlTable table;
    QHash<QString, int> writes;
    bool refuseWrites = false;
};

// One start of the engine's statistics objects over the database file.
struct StatsStart
{
    explicit StatsStart(TestDatabase& t)
        : misc(QSharedPointer<StatsMiscData>::create(t.db())),
          collector(QSharedPointer<DownloadsErrorsEverCollector>::create(infos, tracker, misc)),
          errors(QSharedPointer<DownloadsErrorsAutomaticReportKeeper>::create(collector, misc))
    {
    }
    void makeFileSystemsKeeper()
    {
        fileSystems = QSharedPointer<DownloadsFileSystemsAutomaticReportKeeper>::create(misc, infos, tracker);
    }
    void setError(qint64 id, const AbstractError& error)
    {
        AbstractDownloadPersistentInfo info = infos->contains(id) ? infos->info(id) : AbstractDownloadPersistentInfo();
        info.lastError = error;
        if (infos->contains(id))
            infos->update(id, info);
        else
            infos->add(id, info);
    }
    void addToFolder(qint64 id, const QString& folder, quint64 flags)
    {
        AbstractDownloadPersistentInfo info;
        info.flags = flags;
        info.destination.type = DdtFolder;
        info.destination.path = folder;
        infos->add(id, info);
    }

    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
        QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<StatsMiscData> misc;
    QSharedPointer<DownloadsErrorsEverCollector> collector;
    QSharedPointer<DownloadsErrorsAutomaticReportKeeper> errors;
    QSharedPointer<DownloadsFileSystemsAutomaticReportKeeper> fileSystems;
};

// A file error of table entry 80 at line 210, as raised in `where`'s words.
AbstractError statsFileError(const char* where = "first")
{
    return AbstractError(5, "QtFileError", "src/omxcl/qt/misc/qtpythonmanager.cpp,210", where);
}

QList<qint64> statsNewErrorIds(const QSignalSpy& spy)
{
    QList<qint64> ids;
    for (const auto& args : spy)
        ids << args.at(0).toLongLong();
    return ids;
}

QString statsFileSystemCodeOf(const QString& folder)
{
    return QString::number(fileSystemTypeId(QStorageInfo(folder).fileSystemType()));
}

} // namespace

class TstErrorStats : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerAbstractErrorMetaType(); }

    // A download announces each kind of error once, whichever tracker signal
    // reports it, and only kinds of real errors of records it holds.
    void eachKindOfErrorOncePerDownload()
    {
        TestDatabase t;
        StatsStart s(t);
        QSignalSpy announced(s.collector.data(), &DownloadsErrorsEverCollector::newError);
        s.setError(1, statsFileError("first"));
        for (const char* where : {"first", "second", "third"}) {
            s.setError(1, AbstractError(5, "QtFileError", std::string("src/other.cpp,") + where, where));
            emit s.tracker->downloadsFailed({1});
        }
        emit s.tracker->finishedDownloadsFailed({1});
        QCOMPARE(announced.size(), 1);
        QCOMPARE(QString::fromStdString(announced.first().at(1).value<AbstractError>().description), "first");

        s.setError(1, AbstractError(5, "HttpError", "src/wwwdownload.cpp,5"));
        s.setError(2, AbstractError(0, "HttpError", "src/wwwdownload.cpp,5"));
        emit s.tracker->finishedDownloadsFailed({2, 1, 77});
        QCOMPARE(statsNewErrorIds(announced), (QList<qint64>{1, 1}));
        QCOMPARE(QString::fromStdString(announced.last().at(1).value<AbstractError>().category), "HttpError");

        // Another download with a known kind is new for that download.
        s.setError(3, statsFileError());
        emit s.tracker->downloadsFailed({3, 1});
        QCOMPARE(statsNewErrorIds(announced), (QList<qint64>{1, 1, 3}));
        QCOMPARE(s.misc->writes.value(DownloadsErrorsEverCollector::ERRORS), 3);
    }

    // The report's example, its memory across a restart, and its submission.
    void errorsReportSurvivesRestartsUntilSubmitted()
    {
        TestDatabase t;
        {
            StatsStart s(t);
            QCOMPARE(s.errors->statsQuery(), QByteArray());
            s.setError(1, statsFileError("one"));
            s.setError(2, statsFileError("two"));
            emit s.tracker->downloadsFailed({1, 2});
            QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:2");
        }
        t.reopen();
        {
            StatsStart s(t);
            QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:2");
            // The collector remembers too: the same failure is not counted again.
            s.setError(1, statsFileError("again"));
            emit s.tracker->downloadsFailed({1});
            s.setError(2, AbstractError(-2, "", "", "no category"));
            emit s.tracker->downloadsFailed({2});
            QByteArrayList items = s.errors->statsQuery().mid(5).split(',');
            std::sort(items.begin(), items.end());
            // Code -2 prints as its two's complement; no category is index 0, no source 0.
            QCOMPARE(items, (QByteArrayList{"0:4294967294:1", "67764434:5:2"}));

            s.errors->reportSubmitted();
            QCOMPARE(s.errors->statsQuery(), QByteArray());
        }
        t.reopen();
        {
            StatsStart s(t);
            QCOMPARE(s.errors->statsQuery(), QByteArray());
            s.setError(3, statsFileError());
            emit s.tracker->downloadsFailed({3});
            QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:1");
        }
    }

    // A removed download's errors are gone from memory and from the file.
    void removedDownloadsAreForgotten()
    {
        TestDatabase t;
        {
            StatsStart s(t);
            s.setError(1, statsFileError());
            s.setError(2, statsFileError());
            emit s.tracker->downloadsFailed({1, 2});
            s.infos->remove({1, 77});
            const QVariantHash stored = s.misc->read(DownloadsErrorsEverCollector::ERRORS).toHash();
            QCOMPARE(stored.keys(), QStringList{"2"});
        }
        t.reopen();
        StatsStart s(t);
        QSignalSpy announced(s.collector.data(), &DownloadsErrorsEverCollector::newError);
        s.setError(1, statsFileError());
        s.setError(2, statsFileError());
        emit s.tracker->downloadsFailed({1, 2});
        QCOMPARE(statsNewErrorIds(announced), QList<qint64>{1});
    }

    // Stored values that can't be read as a whole are dropped whole; the next
    // save replaces them.
    void damagedStoredErrorsAreDroppedWhole()
    {
        TestDatabase t;
        const QVariantHash known = toVariantHash(statsFileError());
        {
            QtAppMiscDataSqlTable table(t.db());
            QVERIFY(table.write(DownloadsErrorsEverCollector::ERRORS,
                                QVariantHash{{"1", QVariantList{known}},
                                             {"2", QVariantList{known, QVariantHash{{"code", 0}}}}}));
            QVERIFY(table.write(DownloadsErrorsAutomaticReportKeeper::REPORT, QStringLiteral("no map")));
        }
        StatsStart s(t);
        QSignalSpy announced(s.collector.data(), &DownloadsErrorsEverCollector::newError);
        QCOMPARE(s.errors->statsQuery(), QByteArray());
        s.setError(1, statsFileError());
        emit s.tracker->downloadsFailed({1});
        QCOMPARE(announced.size(), 1);
        const QVariantHash stored = s.misc->read(DownloadsErrorsEverCollector::ERRORS).toHash();
        QCOMPARE(stored.keys(), QStringList{"1"});
        QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:1");
    }

    // A key that is no decimal number is download 0.
    void storedKeyThatIsNoNumberIsDownloadZero()
    {
        TestDatabase t;
        {
            QtAppMiscDataSqlTable table(t.db());
            QVERIFY(table.write(DownloadsErrorsEverCollector::ERRORS,
                                QVariantHash{{"x7", QVariantList{toVariantHash(statsFileError())}}}));
        }
        StatsStart s(t);
        QSignalSpy announced(s.collector.data(), &DownloadsErrorsEverCollector::newError);
        s.setError(0, statsFileError());
        s.setError(7, statsFileError());
        emit s.tracker->downloadsFailed({0, 7});
        QCOMPARE(statsNewErrorIds(announced), QList<qint64>{7});
    }

    // A refused write is logged; what was counted stays and is written with
    // the next change.
    void refusedWritesKeepTheCounts()
    {
        TestDatabase t;
        TestLogCapture log;
        {
            StatsStart s(t);
            s.misc->refuseWrites = true;
            s.setError(1, statsFileError());
            emit s.tracker->downloadsFailed({1});
            QVERIFY(log.text().contains("ASSERTION FAILED: m_miscData->write(ERRORS, h)"));
            QVERIFY(log.text().contains("ASSERTION FAILED: m_miscData->write(REPORT, serializeReport(lock))"));
            QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:1");
            s.misc->refuseWrites = false;
            s.setError(2, statsFileError());
            emit s.tracker->downloadsFailed({2});
        }
        t.reopen();
        StatsStart s(t);
        QCOMPARE(s.errors->statsQuery(), "ders=67764434:5:2");
        QSignalSpy announced(s.collector.data(), &DownloadsErrorsEverCollector::newError);
        emit s.tracker->downloadsFailed({1, 2});
        QVERIFY(announced.isEmpty());
    }

    // Final downloads add the code of their folder's file system once; one
    // not yet final counts when it becomes final; the codes survive a
    // restart until submitted.
    void fileSystemsOfFinalDownloads()
    {
        TestDatabase t;
        QTemporaryDir folder;
        const QString code = statsFileSystemCodeOf(folder.path());
        const QString report = DownloadsFileSystemsAutomaticReportKeeper::REPORT;
        {
            StatsStart s(t);
            s.makeFileSystemsKeeper();
            QCOMPARE(s.fileSystems->statsQuery(), QByteArray());
            s.addToFolder(1, folder.path(), 0x1);
            QCOMPARE(s.fileSystems->statsQuery(), "fss=" + code.toLatin1());
            QCOMPARE(s.misc->writes.value(report), 1);
            s.addToFolder(2, folder.path(), 0x1 | 0x2);
            QCOMPARE(s.misc->writes.value(report), 1);

            s.fileSystems->reportSubmitted();
            QCOMPARE(s.fileSystems->statsQuery(), QByteArray());
            QCOMPARE(s.misc->read(report).toByteArray(), QByteArray());

            s.addToFolder(3, folder.path(), 0);
            QCOMPARE(s.fileSystems->statsQuery(), QByteArray());
            AbstractDownloadPersistentInfo info = s.infos->info(3);
            info.title = QStringLiteral("still building");
            s.infos->update(3, info);
            QCOMPARE(s.fileSystems->statsQuery(), QByteArray());
            info.flags = 0x1;
            s.infos->update(3, info);
            QCOMPARE(s.fileSystems->statsQuery(), "fss=" + code.toLatin1());
        }
        t.reopen();
        StatsStart s(t);
        s.makeFileSystemsKeeper();
        QCOMPARE(s.fileSystems->statsQuery(), "fss=" + code.toLatin1());
    }

    // Destinations that name no storage add nothing, and the stored report
    // joins codes by commas; a damaged one is dropped whole.
    void fileSystemsReportEdges()
    {
        TestDatabase t;
        {
            QtAppMiscDataSqlTable table(t.db());
            QVERIFY(table.write(DownloadsFileSystemsAutomaticReportKeeper::REPORT, QByteArray("16,x,12")));
        }
        StatsStart s(t);
        s.makeFileSystemsKeeper();
        QCOMPARE(s.fileSystems->statsQuery(), QByteArray());

        s.addToFolder(1, QString(), 0x1);
        s.addToFolder(3, QStringLiteral("/no/such/folder/here"), 0x1);
        AbstractDownloadPersistentInfo inMemory;
        inMemory.flags = 0x1;
        s.infos->add(2, inMemory);
        QCOMPARE(s.fileSystems->statsQuery(), QByteArray());

        QVERIFY(s.misc->write(DownloadsFileSystemsAutomaticReportKeeper::REPORT, QByteArray("16,12")));
        t.reopen();
        StatsStart again(t);
        again.makeFileSystemsKeeper();
        QByteArrayList codes = again.fileSystems->statsQuery().mid(4).split(',');
        std::sort(codes.begin(), codes.end());
        QCOMPARE(codes, (QByteArrayList{"12", "16"}));
    }

    // Built over records already loaded, the keeper waits for those of them
    // that are not yet final.
    void pendingDownloadsFromTheStartingRecords()
    {
        TestDatabase t;
        QTemporaryDir folder;
        StatsStart s(t);
        s.addToFolder(1, folder.path(), 0);
        s.addToFolder(2, folder.path(), 0x1 | 0x2);
        s.makeFileSystemsKeeper();
        QCOMPARE(s.fileSystems->statsQuery(), QByteArray());
        AbstractDownloadPersistentInfo info = s.infos->info(1);
        info.flags = 0x1;
        s.infos->update(1, info);
        QCOMPARE(s.fileSystems->statsQuery(), "fss=" + statsFileSystemCodeOf(folder.path()).toLatin1());
    }

    // The look at the loaded records runs on another thread: a download made
    // final at once, or a query from elsewhere at once, sees all of it; the
    // keeper may go while the look runs.
    void pendingOfManyStartingRecordsFoundBeside()
    {
        TestDatabase t;
        QTemporaryDir folder;
        const QByteArray code = "fss=" + statsFileSystemCodeOf(folder.path()).toLatin1();
        constexpr qint64 count = 20000;
        for (int round = 0; round < 3; ++round) {
            StatsStart s(t);
            for (qint64 id = 1; id <= count; ++id)
                s.addToFolder(id, folder.path(), 0);
            s.makeFileSystemsKeeper();
            if (round == 2)
                break;
            if (round == 1) {
                QByteArray seen = "none";
                DownloadsFileSystemsAutomaticReportKeeper* keeper = s.fileSystems.data();
                std::unique_ptr<QThread> reader(QThread::create([&seen, keeper] { seen = keeper->statsQuery(); }));
                reader->start();
                QVERIFY(reader->wait(10000));
                QCOMPARE(seen, QByteArray());
            }
            AbstractDownloadPersistentInfo info = s.infos->info(count);
            info.flags = 0x1;
            s.infos->update(count, info);
            QCOMPARE(s.fileSystems->statsQuery(), code);
            s.fileSystems->reportSubmitted();
        }
    }
};

QTEST_GUILESS_MAIN(TstErrorStats)
#include "tst_errorstats.moc"
