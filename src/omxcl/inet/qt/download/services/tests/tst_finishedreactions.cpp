#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsonfinishedlogics.h"
#include "abstractdownloadsonremoteresourcechangedlogics.h"
#include "finisheddownloadsautomaticremover.h"
#include "finisheddownloadsmotwsetter.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/qtdownloadoriginmark.h"
#include "managerrig.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testparentsumminfosource.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

namespace {

using Info = AbstractDownloadPersistentInfo;

constexpr quint64 kReactionsFinished = Info::FlagFinalDownload | Info::FlagFinished;

QSharedPointer<AbstractDownloadsTracker> reactionsTracker(const QSharedPointer<AbstractDownloadsInfosKeeper>& infos,
                                                          const QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>& runTime)
{
    return QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime,
                                                            QSharedPointer<TestParentSummInfoSource>::create(),
                                                            AbstractDownloadsTracker::ExcludeFn());
}

void reactionsSettle()
{
    QTest::qWait(80);
}

// A file of a download folder whose sections say how much of it is done.
AbstractDownloadFileInfo motwFile(const QString& name, qint64 size, qint64 done)
{
    AbstractDownloadFileInfo file;
    file.path = name;
    file.size = size;
    file.sections = {{0, size, done}};
    return file;
}

Info motwRecord(const QString& folder, const QList<AbstractDownloadFileInfo>& files)
{
    Info info;
    info.flags = kReactionsFinished;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    info.source.url = QUrl("https://user:secret@example.com/get/f.bin?x=%C3%A9");
    info.source.webPageUrl = QUrl("https://alice@example.com/page#top");
    info.files = files;
    return info;
}

// The marks asked for, and on which thread.
class RecordingOriginMark : public QtDownloadOriginMark
{
public:
    struct Call
    {
        QString path, origin, referrer;
        QThread* thread = nullptr;
    };
    bool mark(const QString& path, const QString& originUrl, const QString& referrerUrl) override
    {
        QMutexLocker locker(&mutex);
        calls.append({path, originUrl, referrerUrl, QThread::currentThread()});
        return true;
    }
    QList<Call> taken()
    {
        QMutexLocker locker(&mutex);
        return calls;
    }
    QMutex mutex;
    QList<Call> calls;
};

QByteArray readXattr(const QString& path, const char* name)
{
    char buffer[4096];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
}

// Removals are recorded and the records go, as the engine's removal does.
class RecordingTopmostLogics : public AbstractDownloadsTopmostLogics
{
public:
    explicit RecordingTopmostLogics(QSharedPointer<AbstractDownloadsInfosKeeper> infos)
        : AbstractDownloadsTopmostLogics(infos, nullptr, nullptr, nullptr), m_infos(infos)
    {
    }
    void removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash, QString reason) override
    {
        std::sort(ids.begin(), ids.end());
        removed.append(ids);
        QCOMPARE(removeFiles, false);
        QCOMPARE(moveFilesToTrash, false);
        QCOMPARE(reason, QStringLiteral("finished"));
        m_infos->remove(ids);
    }
    QList<QList<qint64>> removed;

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
};

const QString kRemoverKey = QStringLiteral("FinishedDownloadsAutomaticRemover_LastTimeEnabled");

// The remover on real keepers, tracker and misc-data table, with a clock the test moves.
struct RemoverRig
{
    RemoverRig()
    {
        misc = QSharedPointer<QtAppMiscDataSqlTable>::create(database.db());
    }
    void load(const QHash<qint64, Info>& all)
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            hash.insert(it.key(), QSharedPointer<Info>::create(it.value()));
        infos->reset(hash);
    }
    void create()
    {
        remover = std::make_unique<FinishedDownloadsAutomaticRemover>(infos, tracker, topmost, misc);
        remover->setClock([this] {
            ++clockReads;
            return now;
        });
        remover->setPassIntervals(20, 20);
    }
    static Info finishedAt(const QDateTime& when, int createdBy = 1)
    {
        Info info;
        info.createdBy = createdBy;
        info.flags = kReactionsFinished;
        info.finishedTime = when;
        return info;
    }

    TestDatabase database;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker =
        reactionsTracker(infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create());
    QSharedPointer<RecordingTopmostLogics> topmost = QSharedPointer<RecordingTopmostLogics>::create(infos);
    QSharedPointer<QtAppMiscDataSqlTable> misc;
    std::unique_ptr<FinishedDownloadsAutomaticRemover> remover;
    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0));
    int clockReads = 0;
};

} // namespace

class TestFinishedReactions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void finishedDownloadsAreTidiedUp();
    void changedRemoteResourceRestartsOnce();
    void markOfTheWebIsAskedPerCompleteFile();
    void markOfTheWebOnTheFileSystem();
    void automaticRemovalShortlyAfterTheFinish();
    void automaticRemovalAfterKeptDays();
    void repeatedSettingsKeepOnePassTimer();

private:
    QTemporaryDir m_dir;
};

void TestFinishedReactions::initTestCase()
{
    // The trash of these tests is their own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    QVERIFY(QDir().mkpath(m_dir.filePath("data")));
}

void TestFinishedReactions::finishedDownloadsAreTidiedUp()
{
    const QString folder = m_dir.filePath("tidy");
    QVERIFY(QDir().mkpath(folder));
    const QString service = folder + "/service.torrent", plain = folder + "/plain.torrent";
    writeFile(service, "s");
    writeFile(plain, "p");

    ManagerRig rig;
    auto record = [](int priority, quint64 extraFlags = 0) {
        Info info = ManagerRig::record(kReactionsFinished | extraFlags);
        info.priority = priority;
        return info;
    };
    rig.store(1, record(20));
    rig.store(2, record(0));
    rig.store(3, record(20));
    rig.store(4, record(20));
    rig.parentOf(1, {2, 3});
    rig.parentOf(2, {4}); // a grandchild
    Info serviceRecord = record(20, AbstractDownloadsOnFinishedLogics::FlagLocalServiceFile);
    serviceRecord.source.url = QUrl::fromLocalFile(service);
    rig.store(5, serviceRecord);
    Info unflagged = record(20);
    unflagged.source.url = QUrl::fromLocalFile(plain);
    rig.store(6, unflagged);
    Info web = record(20, AbstractDownloadsOnFinishedLogics::FlagLocalServiceFile);
    web.source.url = QUrl("https://example.com/plain.torrent");
    rig.store(7, web);
    rig.store(8, record(20));
    rig.start();

    auto tracker = reactionsTracker(rig.infos, rig.runTime);
    auto schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    QVERIFY(schedules->setRecord(1, {3, 60, 120}));
    QVERIFY(schedules->setRecord(8, {3, 60, 120}));
    AbstractDownloadsOnFinishedLogics logics(
        rig.infos, tracker, QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(rig.infos, rig.manager),
        schedules, rig.fileThreads);
    QVERIFY(!logics.deleteLocalServiceFiles());

    emit tracker->downloadsFinished({1, 5, 6, 7, 99}); // 99: gone meanwhile
    for (qint64 id : {1, 2, 3, 4, 5})
        QTRY_COMPARE(rig.infos->info(id).priority, 10);
    QCOMPARE(rig.infos->info(8).priority, 20); // not finished now
    QVERIFY(!schedules->contains(1));
    QVERIFY(schedules->contains(8));
    reactionsSettle();
    QVERIFY(QFile::exists(service)); // the switch is off

    logics.setDeleteLocalServiceFiles(true);
    emit tracker->downloadsFinished({5, 6, 7});
    QTRY_VERIFY(!QFile::exists(service));
    QVERIFY(QFile::exists(m_dir.filePath("data/Trash/files/service.torrent")));
    reactionsSettle();
    QVERIFY(QFile::exists(plain)); // neither the unflagged one nor a web address
}

void TestFinishedReactions::changedRemoteResourceRestartsOnce()
{
    ManagerRig rig;
    for (qint64 id : {1, 2})
        rig.store(id, ManagerRig::record(kReactionsFinished | Info::FlagCanDetectRemoteResourceChanges));
    auto flagsTracker = QSharedPointer<AbstractDownloadsInfosFlagsTracker>::create(rig.infos);
    rig.start();
    AbstractDownloadsOnRemoteResourceChangedLogics logics(flagsTracker, rig.manager);
    AbstractDownloadsOnRemoteResourceChangedLogics withoutTracker({}, rig.manager); // connects nothing
    auto setBits = [&](qint64 id, quint64 bits, bool set) {
        Info info = rig.infos->info(id);
        info.flags = set ? info.flags | bits : info.flags & ~bits;
        rig.infos->updateFields(id, info, Info::Flags, BfumSet);
    };
    auto restarts = [&](qint64 id) { return rig.live(id) ? rig.live(id)->commands.count(AdcRestart) : 0; };

    setBits(1, Info::FlagRemoteResourceChanged, true); // the switch is off
    reactionsSettle();
    QCOMPARE(restarts(1), 0);

    logics.setEnabled(true);
    setBits(2, Info::FlagRemoteResourceChanged, true);
    QTRY_COMPARE(restarts(2), 1);
    setBits(2, Info::FlagSupportsRestart, true); // the bit stays set: no second restart
    setBits(1, Info::FlagSupportsRestart, true);
    reactionsSettle();
    QCOMPARE(restarts(2), 1);
    QCOMPARE(restarts(1), 0);
}

void TestFinishedReactions::markOfTheWebIsAskedPerCompleteFile()
{
    const QString folder = m_dir.filePath("motw");
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto tracker = reactionsTracker(infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create());
    auto fileThreads = QSharedPointer<QtFileOpsThreadsManager>::create(nullptr, false, false);
    auto mark = QSharedPointer<RecordingOriginMark>::create();

    Info single = motwRecord(folder, {motwFile("one.bin", 10, 10)});
    Info several = motwRecord(folder, {motwFile("a.bin", 10, 10), motwFile("b.bin", 10, 4), motwFile("c.bin", 0, 0)});
    several.source.webPageUrl = QUrl();
    Info noFolder = motwRecord(QString(), {motwFile("x.bin", 1, 1)});
    infos->add({1, 2, 3}, {single, several, noFolder});

    FinishedDownloadsMotwSetter setter(infos, tracker, fileThreads);
    setter.setOriginMark(mark);
    emit tracker->downloadsFinished({1}); // off
    reactionsSettle();
    QVERIFY(mark->taken().isEmpty());

    setter.setEnabled(true);
    emit tracker->downloadsFinished({1, 2, 3});
    QTRY_COMPARE(mark->taken().size(), 3);
    const auto calls = mark->taken();
    // The login never travels with the file; the address only for a one-file download.
    QCOMPARE(calls.at(0).path, folder + "/one.bin");
    QCOMPARE(calls.at(0).origin, QStringLiteral("https://example.com/get/f.bin?x=%C3%A9"));
    QCOMPARE(calls.at(0).referrer, QStringLiteral("https://example.com/page#top"));
    QCOMPARE(calls.at(1).path, folder + "/a.bin");
    QCOMPARE(calls.at(1).origin, QString());
    QCOMPARE(calls.at(1).referrer, QString());
    QCOMPARE(calls.at(2).path, folder + "/c.bin"); // empty and complete
    for (const auto& call : calls)
        QCOMPARE(call.thread, fileThreads->thread(folder));

    emit tracker->downloadsFinished({1}); // a second report marks again
    QTRY_COMPARE(mark->taken().size(), 4);
}

void TestFinishedReactions::markOfTheWebOnTheFileSystem()
{
    const QString folder = m_dir.filePath("marked");
    QVERIFY(QDir().mkpath(folder + "/sub"));
    const QByteArray content(10, 'x');
    for (const char* name : {"one.bin", "sub/a.bin", "sub/b.bin"})
        writeFile(folder + "/" + name, content);
    const QString probe = folder + "/probe";
    writeFile(probe, "p");
    if (::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) != 0)
        QSKIP("the work folder keeps no user attributes");
    const QDateTime written = QDateTime::currentDateTime().addDays(-3);
    QFile one(folder + "/one.bin");
    QVERIFY(one.open(QIODevice::ReadWrite));
    QVERIFY(one.setFileTime(written, QFileDevice::FileModificationTime));
    one.close();
    const QDateTime mtimeBefore = QFileInfo(folder + "/one.bin").lastModified();

    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto tracker = reactionsTracker(infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create());
    auto fileThreads = QSharedPointer<QtFileOpsThreadsManager>::create(nullptr, false, false);
    infos->add({1, 2}, {motwRecord(folder, {motwFile("one.bin", 10, 10)}),
                        motwRecord(folder, {motwFile("sub/a.bin", 10, 10), motwFile("sub/b.bin", 10, 9)})});
    FinishedDownloadsMotwSetter setter(infos, tracker, fileThreads);
    setter.setEnabled(true);
    emit tracker->downloadsFinished({1, 2});

    QTRY_COMPARE(readXattr(folder + "/sub/a.bin", "user.xdg.referrer.url"), QByteArray("https://example.com/page#top"));
    QTRY_COMPARE(readXattr(folder + "/one.bin", "user.xdg.origin.url"),
                 QByteArray("https://example.com/get/f.bin?x=%C3%A9"));
    QCOMPARE(readXattr(folder + "/one.bin", "user.xdg.referrer.url"), QByteArray("https://example.com/page#top"));
    QCOMPARE(readXattr(folder + "/sub/a.bin", "user.xdg.origin.url"), QByteArray()); // several files
    QCOMPARE(readXattr(folder + "/sub/b.bin", "user.xdg.referrer.url"), QByteArray()); // incomplete
    QCOMPARE(QFileInfo(folder + "/one.bin").lastModified(), mtimeBefore);
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("Zone.Identifier").isEmpty());

    // A mark again without a page drops the old page.
    const auto platform = QtDownloadOriginMark::platformMark();
    QVERIFY(platform->mark(folder + "/one.bin", "https://example.com/2", QString()));
    QCOMPARE(readXattr(folder + "/one.bin", "user.xdg.origin.url"), QByteArray("https://example.com/2"));
    QCOMPARE(readXattr(folder + "/one.bin", "user.xdg.referrer.url"), QByteArray());
    // Where no user attribute can be kept (a pipe refuses them) the mark is skipped quietly.
    const QString pipe = folder + "/pipe";
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(platform->mark(pipe, "https://example.com/x", "https://example.com/y"));
    QVERIFY(!platform->mark(folder + "/missing.bin", "https://example.com/x", QString()));
}

void TestFinishedReactions::automaticRemovalShortlyAfterTheFinish()
{
    RemoverRig rig;
    rig.load({{1, RemoverRig::finishedAt(rig.now)}, {2, RemoverRig::finishedAt(rig.now, 0)},
              {3, RemoverRig::finishedAt(rig.now)}});
    rig.create();
    emit rig.tracker->downloadsFinished({1}); // off: not even recorded
    QCoreApplication::processEvents();
    rig.remover->applySettings(1, 0);
    QVERIFY(rig.remover->isEnabled());
    QCOMPARE(rig.remover->mode(), 0);
    QCOMPARE(rig.misc->read(kRemoverKey).toDateTime(), rig.now);

    const QDateTime finished = rig.now;
    emit rig.tracker->downloadsFinished({1, 2}); // 2 is a batch child: never alone
    QTRY_COMPARE(rig.clockReads, 2);
    rig.now = finished.addMSecs(999);
    reactionsSettle(); // passes ran and found it too young
    QVERIFY(rig.clockReads > 3);
    QVERIFY(rig.topmost->removed.isEmpty());
    rig.now = finished.addMSecs(1000);
    QTRY_COMPARE(rig.topmost->removed, (QList<QList<qint64>>{{1}}));
    reactionsSettle();
    QCOMPARE(rig.topmost->removed.size(), 1);
    QVERIFY(rig.infos->contains(2));

    // Switched off: the pending records go with the stored switch-on time.
    emit rig.tracker->downloadsFinished({3});
    QCoreApplication::processEvents();
    rig.remover->applySettings(0, 0);
    rig.now = rig.now.addSecs(5);
    reactionsSettle();
    QCOMPARE(rig.topmost->removed.size(), 1);
    QVERIFY(!rig.misc->read(kRemoverKey).isValid());
    QVERIFY(!rig.remover->lastTimeEnabled().isValid());
}

void TestFinishedReactions::automaticRemovalAfterKeptDays()
{
    RemoverRig rig;
    const QDateTime enabledAt = rig.now.addDays(-10);
    QVERIFY(rig.misc->write(kRemoverKey, enabledAt)); // kept from an earlier run
    const qint64 day = 86400;
    Info child = RemoverRig::finishedAt(enabledAt.addSecs(3600), 0);
    child.parentDownloadId = 19;
    rig.load({{10, RemoverRig::finishedAt(enabledAt.addDays(-30))},      // before the switch-on: never
              {11, RemoverRig::finishedAt(enabledAt.addSecs(3600))},     // long enough ago
              {12, RemoverRig::finishedAt(rig.now.addSecs(-3 * day + 1))}, // one second short
              {13, child},                                                // a batch child: swept too
              {14, RemoverRig::finishedAt(QDateTime())}});               // no finish time
    Info unfinished = RemoverRig::finishedAt(enabledAt.addSecs(60));
    unfinished.flags = Info::FlagFinalDownload;
    rig.infos->add(15, unfinished);
    // 13's batch has not finished: its finished child goes on its own.
    Info batch = unfinished;
    batch.rarelySet.edit().childrenDownloadsIds = {13};
    rig.infos->add(19, batch);
    rig.create();
    QCOMPARE(rig.remover->lastTimeEnabled(), enabledAt);

    rig.remover->applySettings(1, 3); // switched on: a pass at once
    QCOMPARE(rig.remover->mode(), 1);
    QCOMPARE(rig.remover->keepDays(), 3);
    QCOMPARE(rig.topmost->removed, (QList<QList<qint64>>{{11, 13}}));
    QCOMPARE(rig.misc->read(kRemoverKey).toDateTime(), enabledAt); // kept, not renewed

    rig.now = rig.now.addSecs(1);
    QTRY_COMPARE(rig.topmost->removed, (QList<QList<qint64>>{{11, 13}, {12}}));
    rig.remover->setKeepDays(0);
    rig.remover->setKeepDays(-2);
    QCOMPARE(rig.remover->keepDays(), 3);
    reactionsSettle();
    QCOMPARE(rig.topmost->removed.size(), 2);

    // Off and on again: only what finishes after the new switch-on counts.
    rig.remover->applySettings(0, 3);
    QVERIFY(!rig.misc->read(kRemoverKey).isValid());
    rig.infos->add(16, RemoverRig::finishedAt(rig.now.addDays(-5)));
    rig.infos->add(17, RemoverRig::finishedAt(rig.now.addSecs(10)));
    rig.remover->applySettings(1, 3);
    QCOMPARE(rig.remover->lastTimeEnabled(), rig.now);
    QCOMPARE(rig.misc->read(kRemoverKey).toDateTime(), rig.now);
    rig.now = rig.now.addDays(4);
    QTRY_COMPARE(rig.topmost->removed.size(), 3);
    QCOMPARE(rig.topmost->removed.last(), QList<qint64>{17});
    reactionsSettle();
    QCOMPARE(rig.topmost->removed.size(), 3);
    QVERIFY(rig.infos->contains(16) && rig.infos->contains(10) && !rig.infos->contains(13));
}

void TestFinishedReactions::repeatedSettingsKeepOnePassTimer()
{
    RemoverRig rig;
    rig.create();
    rig.remover->setPassIntervals(40, 40);
    rig.remover->applySettings(1, 7);
    // Each lower value runs a pass at once; none may start a further chain of passes.
    for (int days = 6; days >= 2; --days) {
        rig.remover->applySettings(1, days);
        rig.remover->setMode(0);
        rig.remover->setMode(1);
    }
    const QList<QTimer*> timers = rig.remover->findChildren<QTimer*>();
    QCOMPARE(timers.size(), 2);
    int active = 0;
    for (const QTimer* t : timers)
        active += t->isActive() ? 1 : 0;
    QCOMPARE(active, 1);
    rig.clockReads = 0;
    QTest::qWait(200);
    QVERIFY(rig.clockReads >= 1);
    QVERIFY2(rig.clockReads <= 6, QByteArray::number(rig.clockReads)); // one pass per 40 ms at most
}

QTEST_GUILESS_MAIN(TestFinishedReactions)
#include "tst_finishedreactions.moc"
