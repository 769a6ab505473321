// Torrent files from the user's watched folder: the real folder tracker on a
// temporary folder (real file threads, inotify, a misc-data SQLite file), the
// wall clock and the 1000 ms passes driven by the test, and a recording
// incoming-downloads processor.
#include "foldertrackerservices.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "torrentsfolder/btincomingdownloadsfromfolder.h"

#include <QBitArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

class TorrentsRecordingProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    AbstractNewDownloadsRequestJob createJob() override
    {
        AbstractNewDownloadsRequestJob job;
        job.id = ++lastId;
        return job;
    }
    void process(AbstractNewDownloadsRequestJob job) override { jobs.append(job); }

    qint64 lastId = 0;
    QList<AbstractNewDownloadsRequestJob> jobs;
};

bool torrentsWriteFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    return f.open(mode) && f.write(data) == data.size();
}

// The object as the user interface makes it, over the services it is given.
struct TorrentsRig : FolderTrackerServices
{
    TorrentsRig()
    {
        QDir(dir.path()).mkdir("watched");
        folder = dir.filePath("watched");
    }
    ~TorrentsRig() { incoming.reset(); }

    // False when the first listing did not come.
    bool start(const QString& path)
    {
        incoming = std::make_unique<BtIncomingDownloadsFromFolder>(path, misc, fileOps, watcher, storages, processor);
        incoming->setClock([this] { return now; });
        incoming->setDelayedCallStarter([this](int delayMs, QObject*, std::function<void()> call) {
            delays.append(delayMs);
            pending.append(std::move(call));
        });
        // The first listing only records what is there.
        const bool listed = QTest::qWaitFor(
            [&] { return misc->read("folderWithTorrents").toMap().value("path").toString() == path; }, 5000);
        QTest::qWait(50);
        return listed;
    }
    // One 1000 ms pass: the runs due now, at the clock's next second.
    void pass()
    {
        now += 1;
        const auto due = std::move(pending);
        pending.clear();
        for (const auto& call : due)
            call();
    }
    QString path(const QString& name) const { return folder + "/" + name; }
    bool reported() { return QTest::qWaitFor([this] { return !pending.isEmpty(); }, 5000); }

    QString folder;
    QSharedPointer<TorrentsRecordingProcessor> processor = QSharedPointer<TorrentsRecordingProcessor>::create();
    std::unique_ptr<BtIncomingDownloadsFromFolder> incoming;
    qint64 now = 1000000;
    QList<std::function<void()>> pending;
    QList<int> delays;
};

} // namespace

class TstTorrentsFolder : public QObject
{
    Q_OBJECT
private slots:
    // A copied file becomes one request once a pass finds it unchanged for
    // 3 s: not at the 1 s or 2 s pass. Files there before are never asked for.
    void copiedFileBecomesOneRequestOnceStable()
    {
        TorrentsRig r;
        QVERIFY(torrentsWriteFile(r.path("before.torrent"), "d8:announce0:e"));
        QVERIFY(r.start(r.folder));
        QVERIFY(torrentsWriteFile(r.path("new.torrent"), "d8:announce3:abce"));
        QVERIFY(r.reported());
        QCOMPARE(r.delays.last(), 1000);
        r.pass();
        r.pass();
        QVERIFY(r.processor->jobs.isEmpty());
        r.pass();
        QCOMPARE(r.processor->jobs.size(), 1);
        const AbstractNewDownloadsRequestJob job = r.processor->jobs.first();
        QCOMPARE(job.id, 1);
        QCOMPARE(job.request.downloads.size(), 1);
        QCOMPARE(job.request.downloads.first()->source.url, QUrl::fromLocalFile(r.path("new.torrent")));
        QCOMPARE(job.request.downloads.first()->createdBy, 1);
        QCOMPARE(job.request.selectedDownloads, QBitArray(1, true));
        QCOMPARE(job.request.flags & 0x1, 0);
        // Nothing is left to look at.
        QVERIFY(r.pending.isEmpty());
        QTest::qWait(100);
        r.pass();
        QCOMPARE(r.processor->jobs.size(), 1);
    }

    // A file that keeps growing waits until it has stayed the same for 3 s.
    void growingFileWaitsUntilStable()
    {
        TorrentsRig r;
        QVERIFY(r.start(r.folder));
        QVERIFY(torrentsWriteFile(r.path("big.torrent"), "d4:info"));
        QVERIFY(r.reported());
        r.pass();
        r.pass();
        QVERIFY(torrentsWriteFile(r.path("big.torrent"), "12:more of it", QIODevice::Append));
        r.pass(); // 3 s: looked at again, it grew
        r.pass();
        r.pass();
        QVERIFY(r.processor->jobs.isEmpty());
        r.pass(); // 3 s since it grew
        QCOMPARE(r.processor->jobs.size(), 1);
    }

    // Deleted or left empty: no request; an empty file is given up after
    // 300 s, one filled within that time is asked for once stable.
    void vanishedAndEmptyFiles()
    {
        TorrentsRig r;
        QVERIFY(r.start(r.folder));
        QVERIFY(torrentsWriteFile(r.path("gone.torrent"), "d1:ae"));
        QVERIFY(torrentsWriteFile(r.path("empty.torrent"), ""));
        QVERIFY(torrentsWriteFile(r.path("filled.torrent"), ""));
        QVERIFY(torrentsWriteFile(r.path("notes.txt"), "not a torrent"));
        QVERIFY(r.reported());
        QTest::qWait(100);
        QVERIFY(QFile::remove(r.path("gone.torrent")));
        for (int i = 0; i < 10; ++i)
            r.pass();
        QVERIFY(r.processor->jobs.isEmpty());
        QVERIFY(torrentsWriteFile(r.path("filled.torrent"), "d1:be"));
        for (int i = 0; i < 10; ++i)
            r.pass();
        QCOMPARE(r.processor->jobs.size(), 1);
        QCOMPARE(r.processor->jobs.first().request.downloads.first()->source.url,
                 QUrl::fromLocalFile(r.path("filled.torrent")));
        QVERIFY(!r.pending.isEmpty()); // the empty one still waits
        while (!r.pending.isEmpty() && r.now < 1000000 + 400)
            r.pass();
        QVERIFY(r.pending.isEmpty());
        QVERIFY(r.now >= 1000000 + 300);
        QCOMPARE(r.processor->jobs.size(), 1);
    }

    // Force-silent marks the requests made while it is on.
    void forceSilentMarksLaterRequests()
    {
        TorrentsRig r;
        QVERIFY(r.start(r.folder));
        r.incoming->setForceSilent(true);
        QVERIFY(torrentsWriteFile(r.path("one.torrent"), "d1:ae"));
        QVERIFY(r.reported());
        for (int i = 0; i < 3; ++i)
            r.pass();
        r.incoming->setForceSilent(false);
        QVERIFY(torrentsWriteFile(r.path("two.torrent"), "d1:be"));
        QVERIFY(r.reported());
        for (int i = 0; i < 3; ++i)
            r.pass();
        QCOMPARE(r.processor->jobs.size(), 2);
        QCOMPARE(r.processor->jobs.at(0).request.flags & 0x1, 0x1);
        QCOMPARE(r.processor->jobs.at(1).request.flags & 0x1, 0);
    }

    // A folder path ending in "/" gives no doubled separator; a missing
    // folder gives nothing, and a new folder's present files nothing either.
    void folderPaths()
    {
        TorrentsRig r;
        QVERIFY(r.start(r.folder + "/"));
        QVERIFY(torrentsWriteFile(r.path("slash.torrent"), "d1:ae"));
        QVERIFY(r.reported());
        for (int i = 0; i < 3; ++i)
            r.pass();
        QCOMPARE(r.processor->jobs.size(), 1);
        QCOMPARE(r.processor->jobs.first().request.downloads.first()->source.url.toLocalFile(),
                 r.path("slash.torrent"));

        // A folder that is not there: nothing to look at, nothing asked.
        r.incoming->changePath(r.dir.filePath("missing"));
        QTest::qWait(100);
        QVERIFY(r.pending.isEmpty());
        QCOMPARE(r.processor->jobs.size(), 1);
        QDir(r.dir.path()).mkdir("other");
        QVERIFY(torrentsWriteFile(r.dir.filePath("other/present.torrent"), "d1:ae"));
        r.incoming->changePath(r.dir.filePath("other"));
        QTRY_COMPARE(r.misc->read("folderWithTorrents").toMap().value("path").toString(), r.dir.filePath("other"));
        QTest::qWait(100);
        for (int i = 0; i < 5; ++i)
            r.pass();
        QCOMPARE(r.processor->jobs.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstTorrentsFolder)
#include "tst_torrentsfolder.moc"
