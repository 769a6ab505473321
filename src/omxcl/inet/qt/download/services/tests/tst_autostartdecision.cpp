// The decision of an auto-start pass on made-up snapshots: no command is sent,
// only the decision is read. Candidates are given in visiting order.
#include "abstractdownloadsautostartmanager.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testlogcapture.h"

#include <QTest>
#include <memory>

namespace {

using Pass = AbstractDownloadsAutoStartPass;
using Candidate = Pass::AutoStartCandidate;
using Settings = AbstractDownloadsAutoStartManager::Settings;

// A module that asks for a pause between the information queries of its downloads.
class DecisionPausedModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    QString uniqueId() override { return QStringLiteral("paused"); }
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
    UsageSettings usageSettings() const override { return {10000}; }
};

Candidate waiting(qint64 id, bool final = false)
{
    Candidate c;
    c.id = id;
    c.moduleUid = QStringLiteral("fake");
    c.allowedToStart = true;
    c.allowanceChecked = true;
    c.usesSlot = true;
    c.usesConnections = true;
    c.server = {QStringLiteral("s1"), 80};
    c.isFinalDownload = final;
    return c;
}

Candidate running(qint64 id, qint64 speed = 0, qint64 samples = 60, bool autoStop = false)
{
    Candidate c = waiting(id, true);
    c.isRunning = true;
    c.speed = speed;
    c.samples = samples;
    c.autoStopAllowed = autoStop;
    c.goodSpeed = speed >= 30720;
    return c;
}

Candidate hiddenChild(qint64 id, qint64 parent)
{
    Candidate c = waiting(id);
    c.hidden = true;
    c.parentId = parent;
    c.usesConnections = false;
    return c;
}

struct DecisionRig
{
    DecisionRig()
    {
        modules->addModule(QSharedPointer<DecisionPausedModule>::create());
        modules->onFinishedAddingModules();
        manager = std::make_unique<AbstractDownloadsAutoStartManager>(nullptr, infos, nullptr, runTime, nullptr,
                                                                      nullptr, nullptr, nullptr, nullptr, storages,
                                                                      modules);
        manager->setClocks({}, [this] { return wallMs; });
    }

    // The limits of the settings, and the candidates with the head of the
    // queue first (the highest index).
    Pass::AutoStartSnapshot snapshot(const Settings& settings, QList<Candidate> candidates)
    {
        manager->setSettings(settings);
        Pass::AutoStartSnapshot s = manager->pass().buildSnapshot();
        for (int i = 0; i < candidates.size(); ++i)
            candidates[i].index = int(candidates.size()) - 1 - i;
        s.candidates = candidates;
        return s;
    }
    Pass::AutoStartDecision decide(const Settings& settings, const QList<Candidate>& candidates)
    {
        Pass::AutoStartSnapshot s = snapshot(settings, candidates);
        return manager->pass().decide(s);
    }

    qint64 wallMs = 1'800'000'000'000;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    QSharedPointer<AbstractDownloadsModulesKeeper> modules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    std::unique_ptr<AbstractDownloadsAutoStartManager> manager;
};

Settings withSlots(int maxDownloads)
{
    Settings s;
    s.maxDownloads = maxDownloads;
    return s;
}

AbstractDownloadPersistentInfo decisionRecord(quint64 flags, qint64 size, qint64 done)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("fake");
    info.flags = flags;
    info.createdBy = 1;
    info.source.url = QUrl(QStringLiteral("https://host.example/file"));
    AbstractDownloadFileInfo file;
    file.size = size;
    file.sections = {{0, size, done}};
    info.files = {file};
    return info;
}

} // namespace

class TestAutoStartDecision : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_log = std::make_unique<TestLogCapture>();
        QtAppDefaultLogger::instance()->setVerbosityLevel(4);
    }
    void cleanupTestCase() { m_log.reset(); }
    void init() { m_logStart = m_log->text().size(); }

    // maxDownloads 2: A and B start; C waits and is queried, unless it is a
    // final download, which is neither started nor queried.
    void slotsAndQueries()
    {
        DecisionRig rig;
        auto d = rig.decide(withSlots(2), {waiting(1), waiting(2), waiting(3)});
        QCOMPARE(d.toStart, QList<qint64>({1, 2}));
        QCOMPARE(d.toQuery, QList<qint64>({3}));
        QCOMPARE(rig.manager->processingBound(), -1); // no view: clamped

        d = rig.decide(withSlots(2), {waiting(1), waiting(2), waiting(3, true)});
        QCOMPARE(d.toStart, QList<qint64>({1, 2}));
        QVERIFY(d.toQuery.isEmpty());
        QVERIFY(d.toStopIds.isEmpty());
    }

    // Hidden downloads have twice the slots of their own: four children of a
    // running parent start, the fifth finds no slot and is queried.
    void hiddenSlots()
    {
        DecisionRig rig;
        Candidate parent = running(10);
        parent.hasChildren = true;
        QList<Candidate> candidates{parent};
        for (qint64 id = 11; id <= 15; ++id)
            candidates.append(hiddenChild(id, 10));
        const auto d = rig.decide(withSlots(2), candidates);
        QCOMPARE(d.toStart, QList<qint64>({11, 12, 13, 14}));
        QCOMPARE(d.toQuery, QList<qint64>({15}));
    }

    // Beyond the slots a small download starts: less than a thirtieth of the
    // smallest download counted.
    void smallDownloads_data()
    {
        QTest::addColumn<qint64>("bytesLeft");
        QTest::addColumn<bool>("starts");
        QTest::newRow("5,000,000 of 300,000,000") << qint64(5'000'000) << true;
        QTest::newRow("10,000,000 of 300,000,000") << qint64(10'000'000) << false;
        QTest::newRow("downloaded beyond its size") << qint64(-5) << false;
        QTest::newRow("unknown size") << qint64(-1) << false;
    }
    void smallDownloads()
    {
        QFETCH(qint64, bytesLeft);
        QFETCH(bool, starts);
        DecisionRig rig;
        Settings settings = withSlots(1);
        settings.maxAdditionalSmallDownloads = 1;
        Candidate big = running(1, 1000);
        big.bytesLeft = 300'000'000;
        Candidate small = waiting(2, true);
        small.bytesLeft = bytesLeft;
        const auto d = rig.decide(settings, {big, small});
        QCOMPARE(d.toStart, starts ? QList<qint64>({2}) : QList<qint64>());
        QCOMPARE(newLog().contains("allowed to start as a small download: 2"), starts);
    }

    // The total speed too slow for the link: one more download starts while
    // capacity / sum of the slot users' speeds is above 3.
    void tooSlowTotalSpeed_data()
    {
        QTest::addColumn<qint64>("speedEach");
        QTest::addColumn<qint64>("samplesOfFirst");
        QTest::addColumn<bool>("starts");
        QTest::newRow("sum 200,000: quotient 5") << qint64(100'000) << qint64(60) << true;
        QTest::newRow("sum 300,000: quotient 3") << qint64(150'000) << qint64(60) << false;
        QTest::newRow("a slot user with 59 samples") << qint64(100'000) << qint64(59) << false;
    }
    void tooSlowTotalSpeed()
    {
        QFETCH(qint64, speedEach);
        QFETCH(qint64, samplesOfFirst);
        QFETCH(bool, starts);
        DecisionRig rig;
        Settings settings = withSlots(2);
        settings.maxAdditionalDownloadsIfTotalSpeedIsTooSlow = 1;
        Pass::AutoStartSnapshot s = rig.snapshot(
            settings, {running(1, speedEach, samplesOfFirst), running(2, speedEach), waiting(3), waiting(4)});
        s.capacity = 1'000'000;
        s.freeTooSlow = 1;
        const auto d = rig.manager->pass().decide(s);
        QCOMPARE(d.toStart, starts ? QList<qint64>({3}) : QList<qint64>());
    }

    // A running download that may be stopped and finds no slot: stopped with
    // reason 6 only while its speed is good; a slow one keeps running.
    void autoStopOnlyWithGoodSpeed_data()
    {
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("good speed") << qint64(40'000) << true;
        QTest::newRow("slow") << qint64(1000) << false;
    }
    void autoStopOnlyWithGoodSpeed()
    {
        QFETCH(qint64, speed);
        QFETCH(bool, stopped);
        DecisionRig rig;
        const auto d = rig.decide(withSlots(1), {running(1, 50'000), running(2, speed, 60, true), waiting(3)});
        QCOMPARE(d.toStopIds, stopped ? QList<qint64>({2}) : QList<qint64>());
        QCOMPARE(d.toStopReasons, stopped ? QList<int>({6}) : QList<int>());
        QVERIFY(d.toStart.isEmpty());
    }

    // A module pause of 10,000 ms: 4,000 ms after the last query the next
    // waits 6,000; once it passed, the first goes on and the second waits 10,000.
    void modulePauseBetweenQueries()
    {
        DecisionRig rig;
        auto ofModule = [](qint64 id) {
            Candidate c = waiting(id);
            c.moduleUid = QStringLiteral("paused");
            return c;
        };
        auto d = rig.decide(withSlots(0), {ofModule(1)});
        QCOMPARE(d.toStart, QList<qint64>({1}));
        QCOMPARE(d.delay, 0);

        rig.wallMs += 4000;
        d = rig.decide(withSlots(0), {ofModule(2)});
        QVERIFY(d.toStart.isEmpty() && d.toQuery.isEmpty());
        QCOMPARE(d.delay, 6000);

        rig.wallMs += 6000;
        d = rig.decide(withSlots(0), {ofModule(3), ofModule(4), waiting(5)});
        QCOMPARE(d.toStart, QList<qint64>({3, 5}));
        QCOMPARE(d.delay, 10000);

        // Final downloads and running ones are not paced.
        Candidate finalOne = ofModule(6);
        finalOne.isFinalDownload = true;
        d = rig.decide(withSlots(0), {finalOne});
        QCOMPARE(d.toStart, QList<qint64>({6}));
    }

    // 4 connections per server, all held: a waiting download on it gets
    // reason 7 and no line; a running one with good speed is stopped with 7.
    void connectionsPerServer()
    {
        DecisionRig rig;
        Settings settings;
        settings.maxConnectionsPerServer = 4;
        Candidate holder = running(1, 50'000);
        holder.connections.insert(holder.server, 4);
        Candidate stoppable = running(2, 50'000, 60, true);
        Candidate other = waiting(4);
        other.server = {QStringLiteral("s2"), 443};
        const auto d = rig.decide(settings, {holder, waiting(3), stoppable, other});
        QCOMPARE(d.toStart, QList<qint64>({4}));
        QCOMPARE(d.toQuery, QList<qint64>({3}));
        QCOMPARE(d.toStopIds, QList<qint64>({2}));
        QCOMPARE(d.toStopReasons, QList<int>({7}));
        const QString log = newLog();
        QVERIFY(log.contains("[AbstractDownloadsAutoStartManager]: no server connections slots left for 2"));
        QVERIFY(!log.contains("no server connections slots left for 3"));
        QVERIFY(log.contains("[AbstractDownloadsAutoStartManager]: taking into account: 1, uses slot: 1(free slots: "
                             "2147483647), hidden: 0, has good speed: 1, auto stop allowed: 0, host: s1:80, uses "
                             "connections: {4=>s1:80(4)}(total connections: {})"));
    }

    // Ten waiting downloads on one server, eight slots. A download to start
    // is counted with every connection the server's limit lets it open, so one
    // starts per pass; one with less than 1 MiB left opens one, and they start
    // up to the slots or the server's limit, whichever comes first.
    void startsOnOneServer_data()
    {
        QTest::addColumn<int>("perServer");
        QTest::addColumn<qint64>("bytesLeft");
        QTest::addColumn<int>("starts");
        QTest::newRow("4 KiB left, 15 per server") << 15 << qint64(4096) << 8;
        QTest::newRow("just under 1 MiB left") << 15 << qint64((1 << 20) - 1) << 8;
        QTest::newRow("1 MiB left") << 15 << qint64(1 << 20) << 1;
        QTest::newRow("unknown size") << 15 << qint64(-1) << 1;
        QTest::newRow("4 KiB left, 3 per server") << 3 << qint64(4096) << 3;
    }
    void startsOnOneServer()
    {
        QFETCH(int, perServer);
        QFETCH(qint64, bytesLeft);
        QFETCH(int, starts);
        DecisionRig rig;
        Settings settings = withSlots(8);
        settings.maxConnectionsPerServer = perServer;
        QList<Candidate> queue;
        for (qint64 id = 1; id <= 10; ++id) {
            Candidate c = waiting(id, true);
            c.bytesLeft = bytesLeft;
            queue.append(c);
        }
        const auto d = rig.decide(settings, queue);
        QCOMPARE(d.toStart.size(), starts);
        QCOMPARE(d.toStart.first(), qint64(1));
    }

    // Hidden children wait for their parent: one whose parent comes later in
    // the queue starts right after it; one whose parent was not visited and is
    // not finished, or has no record, is refused (5) at the end.
    void childrenBehindTheirParent()
    {
        DecisionRig rig;
        auto finishedParent = decisionRecord(0x3, 10, 10);
        rig.infos->add(30, finishedParent);
        rig.infos->add(40, decisionRecord(0x1, 10, 0));
        Candidate parent = waiting(20);
        parent.hasChildren = true;
        const auto d = rig.decide(withSlots(0), {hiddenChild(21, 20), hiddenChild(41, 40), hiddenChild(51, 50), parent,
                                             hiddenChild(31, 30)});
        QCOMPARE(d.toStart, QList<qint64>({20, 21, 31}));
        QVERIFY(d.toQuery.isEmpty());
        QVERIFY(d.toStopIds.isEmpty());

        // A parent that finds no slot is not active: its child is refused, not queried.
        const auto full = rig.decide(withSlots(1), {hiddenChild(21, 20), waiting(1), parent});
        QCOMPARE(full.toStart, QList<qint64>({1}));
        QCOMPARE(full.toQuery, QList<qint64>({20}));
    }

    // A download whose allowance is not computed yet: nothing after it starts
    // or is queried in this pass, stops still happen, and the bound keeps it.
    void undecidedDownloadStopsThePass()
    {
        DecisionRig rig;
        Candidate undecided = waiting(2);
        undecided.allowanceChecked = false;
        undecided.allowedToStart = false;
        undecided.reason = Pass::NotAllowed;
        const auto d = rig.decide(withSlots(1), {waiting(1), undecided, waiting(3), running(4, 50'000, 60, true)});
        QCOMPARE(d.toStart, QList<qint64>({1}));
        QVERIFY(d.toQuery.isEmpty());
        QCOMPARE(d.toStopIds, QList<qint64>({4}));
        QVERIFY(newLog().contains(
            "warning: met a download with no auto start allowed check performet yet (2)"));
    }

    // The candidate records of stored downloads: finished ones with tasks
    // after the finish run until their upload ratio is reached; a forbidden
    // storage is only looked at for reason 0; odd records never break it.
    void candidatesFromRecords_data()
    {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<double>("maxURatio");
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<bool>("storageForbidden");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("usesSlot");
        QTest::addColumn<qint64>("bytesLeft");

        const quint64 finishedTasks = 0x1 | 0x2 | 0x40;
        QTest::newRow("ratio 1.5 of 2.0") << finishedTasks << qint64(1000) << 2.0 << qint64(1500) << false << 0
                                          << false << qint64(0);
        QTest::newRow("ratio 2.0 of 2.0") << finishedTasks << qint64(1000) << 2.0 << qint64(2000) << false << 3
                                          << false << qint64(0);
        QTest::newRow("ratio ignored") << (finishedTasks | 0x2000000) << qint64(1000) << 2.0 << qint64(2000) << false
                                       << 0 << false << qint64(0);
        QTest::newRow("tasks disabled for it") << (finishedTasks | 0x10000) << qint64(1000) << 0.0 << qint64(0)
                                               << false << 3 << false << qint64(0);
        QTest::newRow("finished, forbidden storage") << quint64(0x3) << qint64(1000) << 0.0 << qint64(0) << true << 4
                                                     << false << qint64(0);
        QTest::newRow("waiting, forbidden storage") << quint64(0x1) << qint64(200) << 0.0 << qint64(0) << true << 8
                                                    << true << qint64(800);
        QTest::newRow("downloaded beyond its size") << quint64(0x1) << qint64(1500) << 0.0 << qint64(0) << false << 0
                                                    << true << qint64(-500);
    }
    void candidatesFromRecords()
    {
        QFETCH(quint64, flags);
        QFETCH(qint64, done);
        QFETCH(double, maxURatio);
        QFETCH(qint64, uploaded);
        QFETCH(bool, storageForbidden);
        QFETCH(int, reason);
        QFETCH(bool, usesSlot);
        QFETCH(qint64, bytesLeft);

        DecisionRig rig;
        rig.runTime->updateFlags(5, 0x4200, 0x4200);
        rig.runTime->setStorageId(5, 2);
        rig.storages->forbidStorage(2, storageForbidden);
        Settings settings;
        settings.maxURatio = maxURatio;
        // What is left counts only where small downloads may start.
        settings.maxAdditionalSmallDownloads = 1;
        auto info = decisionRecord(flags, 1000, done);
        info.tbu2c = uploaded;
        rig.infos->add(5, info);
        const auto s = rig.snapshot(settings, {});
        const Candidate c = rig.manager->pass().makeCandidate(3, 5, info, s);
        QCOMPARE(c.reason, reason);
        QCOMPARE(c.usesSlot, usesSlot);
        QCOMPARE(c.bytesLeft, bytesLeft);
        QVERIFY(c.allowanceChecked && c.allowedToStart);
        QCOMPARE(c.index, 3);
        QCOMPARE(rig.manager->pass().serverOf(c),
                 (c.usesConnections ? QtHostAndPort(QStringLiteral("host.example"), 443) : QtHostAndPort()));
    }

    // Records that a pass meets in odd shapes: no host, not allowed, unchecked.
    void oddRecords()
    {
        DecisionRig rig;
        auto info = decisionRecord(0x1, -1, 0);
        info.source.url = QUrl(QStringLiteral("file-without-host"));
        const auto s = rig.snapshot({}, {});
        Candidate c = rig.manager->pass().makeCandidate(0, 6, info, s);
        QCOMPARE(c.reason, int(Pass::NotAllowed));
        QVERIFY(!c.allowanceChecked);
        QCOMPARE(c.bytesLeft, qint64(-1));

        rig.runTime->updateFlags(6, 0x4200, 0x4200);
        c = rig.manager->pass().makeCandidate(0, 6, info, s);
        QCOMPARE(c.reason, int(Pass::CanRun));
        QCOMPARE(rig.manager->pass().serverOf(c).host, QString());
        // Counted under the empty server.
        auto d = rig.decide({}, {c});
        QCOMPARE(d.toStart, QList<qint64>({6}));
    }

    // A download's server is kept from pass to pass while its URL stays; a new
    // URL, or another download's, gives its own.
    void serverFollowsTheURL()
    {
        DecisionRig rig;
        rig.runTime->updateFlags(6, 0x4200, 0x4200);
        rig.runTime->updateFlags(7, 0x4200, 0x4200);
        auto info = decisionRecord(0x1, -1, 0);
        info.source.url = QUrl(QStringLiteral("https://a.example/f"));
        const auto s = rig.snapshot({}, {});
        auto& pass = rig.manager->pass();
        QCOMPARE(pass.serverOf(pass.makeCandidate(0, 6, info, s)), QtHostAndPort(QStringLiteral("a.example"), 443));
        QCOMPARE(pass.serverOf(pass.makeCandidate(0, 6, info, s)), QtHostAndPort(QStringLiteral("a.example"), 443));
        info.source.url = QtCompactUrl::fromTolerantText(QStringLiteral("http://b.example:8080/f"));
        QCOMPARE(pass.serverOf(pass.makeCandidate(0, 6, info, s)), QtHostAndPort(QStringLiteral("b.example"), 8080));
        auto other = decisionRecord(0x1, -1, 0);
        other.source.url = QUrl(QStringLiteral("https://c.example/f"));
        QCOMPARE(pass.serverOf(pass.makeCandidate(1, 7, other, s)), QtHostAndPort(QStringLiteral("c.example"), 443));
        QCOMPARE(pass.serverOf(pass.makeCandidate(0, 6, info, s)), QtHostAndPort(QStringLiteral("b.example"), 8080));
    }

    // The text of a connections map in the log.
    void connectionsText()
    {
        QtConnectionsMap map;
        QCOMPARE(Pass::connectionsText(map), QStringLiteral("{}"));
        map.insert({QStringLiteral("server1"), 443}, 1);
        QCOMPARE(Pass::connectionsText(map), QStringLiteral("{server1:443}"));
        map.insert({QStringLiteral("server1"), 443}, 3);
        map.insert({QStringLiteral("server2"), 80}, 2);
        QCOMPARE(Pass::connectionsText(map), QStringLiteral("{5=>server1:443(3), server2:80(2)}"));
    }

private:
    // What this test function logged so far.
    QString newLog() const { return m_log->text().mid(m_logStart); }

    std::unique_ptr<TestLogCapture> m_log;
    qsizetype m_logStart = 0;
};

QTEST_GUILESS_MAIN(TestAutoStartDecision)
#include "tst_autostartdecision.moc"
