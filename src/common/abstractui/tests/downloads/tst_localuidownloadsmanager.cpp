// Commands on downloads through the local downloads manager, on the engine of
// the same process: the contract, the user's own downloads only, module
// commands, opening files, and file-exists questions shown one at a time.
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "downloads/downloadsmanagercontracts.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsfilesexistsactionsmanager.h"
#include "recordingfileopener.h"
#include "testparentsumminfosource.h"
#include "testschedulerecordskeeper.h"
#include "uifakedownloadsengine.h"
#include "uifakeengine.h"
#include "uilocalcontractengine.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

AbstractDownloadFileInfo fileNamed(const QString& path, bool created = true)
{
    AbstractDownloadFileInfo f;
    f.path = path;
    f.size = 10;
    f.priority = 10;
    if (created)
        f.flags |= AbstractDownloadsUi::FileCreated;
    return f;
}

struct LocalMgrRig
{
    LocalMgrRig() : mgr(QSharedPointer<LocalUiDownloadsManager>::create(downloads.localEngine())) {}

    qint64 add(const QList<AbstractDownloadFileInfo>& files = {fileNamed("a.bin"), fileNamed("b.bin")})
    {
        return contract.addDownload(files);
    }
    // A download of the program's own (createdBy 0).
    qint64 addOwn()
    {
        const qint64 id = add();
        AbstractDownloadPersistentInfo info = engine.rig.infos->info(id);
        info.createdBy = 0;
        engine.rig.infos->update(id, info);
        return id;
    }
    BuildingFakeDownload* live(qint64 id)
    {
        return qobject_cast<BuildingFakeDownload*>(engine.rig.manager->animateDownload(id).data());
    }

    UiFakeEngine engine;
    UiFakeDownloadsEngine downloads{engine};
    UiLocalContractEngine contract{engine};
    QSharedPointer<LocalUiDownloadsManager> mgr;
};

// The questions manager over the local downloads manager, as QML has it.
struct QuestionsRig : LocalMgrRig
{
    std::unique_ptr<AbstractUiDownloadsFilesExistsActionsManager> makeQuestions()
    {
        return std::make_unique<AbstractUiDownloadsFilesExistsActionsManager>(mgr, infos);
    }
    static QString shown(const AbstractUiDownloadsFilesExistsActionsManager& q)
    {
        const auto* r = q.pendingRequest();
        return r ? QString("%1/%2").arg(r->downloadId()).arg(r->fileIndex()) : QString("none");
    }
    QString answers(qint64 id) { return answersOf(live(id)); }
    void askA0A1B0(qint64 a, qint64 b)
    {
        contract.askFileExists(a, 0);
        contract.askFileExists(a, 1);
        contract.askFileExists(b, 0);
        QTest::qWait(10);
    }
    static QString answersOf(BuildingFakeDownload* d)
    {
        QStringList list;
        for (const auto& [index, action] : d->fileExistsAnswers)
            list << QString("%1:%2").arg(index).arg(int(action));
        return list.join(' ');
    }

    QSharedPointer<AbstractUiDownloadsInfos> infos = QSharedPointer<AbstractUiDownloadsInfos>::create(
        engine.rig.infos, engine.rig.runTime, QSharedPointer<TestParentSummInfoSource>::create(),
        downloads.infosChanger, QSharedPointer<TestScheduleRecordsKeeper>::create());
};

QString key(qint64 id, int index)
{
    return QString("%1/%2").arg(id).arg(index);
}

} // namespace

class TstLocalUiDownloadsManager : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheContract()
    {
        LocalMgrRig rig;
        QCOMPARE(checkUiDownloadsManagerContract({rig.mgr.data(), &rig.contract}), QString());
    }

    void allStartsAndStopsAreTheUsersDownloadsOnly()
    {
        LocalMgrRig rig;
        const qint64 user = rig.add();
        const qint64 own = rig.addOwn();
        const qint64 noResume = rig.add();
        AbstractDownloadPersistentInfo info = rig.engine.rig.infos->info(noResume);
        info.resumeSupport = AbstractDownloadsUi::DownloadResumeSupportAbsent;
        rig.engine.rig.infos->update(noResume, info);
        BuildingFakeDownload* u = rig.live(user);
        BuildingFakeDownload* o = rig.live(own);
        BuildingFakeDownload* n = rig.live(noResume);
        QVERIFY(u && o && n);

        rig.mgr->startAllDownloads();
        QTest::qWait(20);
        QVERIFY(u->commands.contains(AdcStart) && n->commands.contains(AdcStart));
        QVERIFY2(!o->commands.contains(AdcStart), "the program's own download was started");
        // Running, so that a stop reaches them.
        for (BuildingFakeDownload* d : {u, o, n}) {
            d->holdQuery = true;
            d->doCommand(AdcQueryInfo);
            d->commands.clear();
        }

        rig.mgr->stopAllDownloads(true);
        QTest::qWait(20);
        QVERIFY(u->commands.contains(AdcStop));
        QVERIFY2(!n->commands.contains(AdcStop) && n->isRunning(), "a download that cannot resume was stopped");
        QVERIFY2(!o->commands.contains(AdcStop), "the program's own download was stopped");
        rig.mgr->stopAllDownloads(false);
        QTest::qWait(20);
        QVERIFY(n->commands.contains(AdcStop));
        QVERIFY(!o->commands.contains(AdcStop));
    }

    void addTrackersSendsTheTrimmedUrls()
    {
        LocalMgrRig rig;
        const qint64 id = rig.add();
        BuildingFakeDownload* d = rig.live(id);
        QVERIFY(d);
        rig.mgr->doCustomCommand({double(id), "junk"}, "addTrackers",
                                 "udp://tracker.example:6969/announce\r\n\r\n   http://t2.example/announce  \r\n");
        rig.mgr->doCustomCommand({id}, "other", QVariantMap{{"k", " v "}});
        QTest::qWait(10);
        QCOMPARE(d->customCommands.size(), 2);
        QCOMPARE(d->customCommands.at(0).first.toString(), "addTrackers");
        QCOMPARE(d->customCommands.at(0).second.toStringList(),
                 (QStringList{"udp://tracker.example:6969/announce", "http://t2.example/announce"}));
        QCOMPARE(d->customCommands.at(1).second.toMap(), (QVariantMap{{"k", " v "}}));
    }

    void opensFromTheEventLoopOnly()
    {
        LocalMgrRig rig;
        const qint64 one = rig.add({fileNamed("movie.mkv")});
        const qint64 notCreated = rig.add({fileNamed("later.mkv", false)});
        auto opener = QSharedPointer<RecordingFileOpener>::create();
        QtAbstractFileOpener::setInstance(opener);
        rig.mgr->openDownload(one, -1);
        rig.mgr->openDownload(notCreated, -1);
        QVERIFY2(opener->calls.isEmpty(), "opened inside the caller's call");
        QTest::qWait(10);
        QtAbstractFileOpener::setInstance({});
        const QString folder = rig.engine.rig.infos->info(one).destination.path;
        QCOMPARE(opener->calls, QStringList{"url " + QUrl::fromLocalFile(folder + "/movie.mkv").toString()});
    }

    void questionsComeOneAtATimeInOrder()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        QSignalSpy required(questions.get(), &AbstractUiDownloadsFilesExistsActionsManager::actionRequired);
        rig.contract.askFileExists(a, 0);
        rig.contract.askFileExists(a, 1);
        rig.contract.askFileExists(b, 0);
        QTest::qWait(10);
        QCOMPARE(required.size(), 1);
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));

        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 1));
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        questions->submitAction(b, 0, AbstractDownloadsUi::DfeaOverwrite, false);
        QTest::qWait(10);
        QCOMPARE(QuestionsRig::shown(*questions), "none");
        QCOMPARE(required.size(), 3);
        QCOMPARE(rig.answers(a), "0:0 1:0");
        QCOMPARE(rig.answers(b), "0:1");
        QCOMPARE(rig.mgr->pendingFileExistsActionRequiredCount(), 0);
    }

    void aRememberedOverwriteAnswersTheRestOfTheDownload()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        rig.askA0A1B0(a, b);
        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaOverwrite, true);
        QTest::qWait(10);
        QCOMPARE(rig.answers(a), "0:1 1:1");
        QCOMPARE(rig.live(a)->info().existingFileReaction, int(AbstractDownloadsUi::DefrOverwrite));
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        QCOMPARE(rig.answers(b), "");
    }

    void abortAnswersAllOfTheDownload()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        auto questions = rig.makeQuestions();
        rig.askA0A1B0(a, b);
        questions->submitAction(a, 0, AbstractDownloadsUi::DfeaAbort, false);
        QTest::qWait(10);
        QCOMPARE(rig.answers(a), "0:2 1:2");
        QCOMPARE(rig.live(a)->info().existingFileReaction, 0);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        // Not an answer: the question stays.
        questions->submitAction(b, 0, AbstractDownloadsUi::DownloadFileExistsAction(9), false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        QCOMPARE(rig.answers(b), "");
    }

    void theEnginesOwnAnswerAfterItsLimitClearsTheQuestion()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        auto questions = rig.makeQuestions();
        QSignalSpy applied(questions.get(), &AbstractUiDownloadsFilesExistsActionsManager::actionApplied);
        rig.contract.askFileExists(a, 0);
        QTest::qWait(10);
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));
        rig.downloads.now += 79;
        rig.downloads.tickFileExists();
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 0));
        rig.downloads.now += 2;
        rig.downloads.tickFileExists();
        QTest::qWait(10);
        QCOMPARE(rig.answers(a), "0:0");
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toLongLong(), a);
        QCOMPARE(applied.at(0).at(2).toInt(), int(AbstractDownloadsUi::DfeaRename));
        QCOMPARE(QuestionsRig::shown(*questions), "none");
    }

    void questionsOpenBeforeTheManagerAreQueued()
    {
        QuestionsRig rig;
        const qint64 a = rig.add();
        const qint64 b = rig.add();
        rig.contract.askFileExists(a, 1);
        rig.contract.askFileExists(b, 0);
        QTest::qWait(10);
        auto questions = rig.makeQuestions();
        QCOMPARE(QuestionsRig::shown(*questions), key(a, 1));
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        // An answer for a download without questions only moves on.
        questions->submitAction(a, 1, AbstractDownloadsUi::DfeaRename, false);
        QCOMPARE(QuestionsRig::shown(*questions), key(b, 0));
        QCOMPARE(rig.answers(a), "1:0");
    }
};

QTEST_MAIN(TstLocalUiDownloadsManager)
#include "tst_localuidownloadsmanager.moc"
