// The local downloads manager and the user-actions relay on the real engine
// of this process: an engine host over a temporary home and the build's
// local-files module library.
#include "downloads/downloadsmanagercontracts.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "local/downloads/dmappuseractionsmanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "local/downloads/localuidownloadsmanagerengine.h"
#include "settings/abstractuirecentfolders.h"
#include "uienginehostcontractengine.h"

#include <QFile>
#include <QTest>

namespace {

// Runs the downloads manager and the user-actions relay against an engine started inside the test
// process. Each test builds its own DownloadsManagerEngineRig, checks `started` before it touches
// dmCore(), and declares its manager or relay after the rig, so that these go away while the
// engine still runs. ChosenFolders keeps the recent folders in memory, where a test can read back
// what the relay reported. Some results arrive through the event loop, which is why those checks
// retry instead of comparing once.
class ChosenFolders : public AbstractUiRecentFolders
{
public:
    QStringList chosen;
    QStringList list() const override { return chosen; }
    void setList(QStringList list) override { chosen = list; }
    void onUserChosenFolder(QString folder) override { chosen.prepend(folder); }
    void removeFolder(QString folder) override { chosen.removeAll(folder); }
};

struct DownloadsManagerEngineRig
{
    // A null host or a failed startEngine() leaves `started` false. A constructor cannot fail a
    // test by itself, so the test has to check the flag first.
    DownloadsManagerEngineRig()
    {
        AppEngineHost::Options options;
        options.programDir = home.dir.filePath("program");
        options.modulesFolder = home.modulesFolder({"downloadslocal"});
        useTestOnlineStateChecker(options);
        host = makeEngineHost(options);
        started = host && host->startEngine();
    }
    // The engine is stopped before the host is shut down. The null test covers a host that was
    // never made.
    ~DownloadsManagerEngineRig()
    {
        if (host) {
            host->stopEngine();
            host->shutdown();
        }
    }

    // Declared before `host`: members are destroyed in reverse order, so the temporary home
    // outlives the host whose program and modules folders lie in it.
    EngineHome home;
    std::unique_ptr<AppEngineHost> host;
    bool started = false;
};

} // namespace

class TstLocalUiDownloadsManagerRealEngine : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheContract()
    {
        DownloadsManagerEngineRig rig;
        QVERIFY(rig.started);
        LocalUiDownloadsManager mgr(rig.host->dmCore());
        UiEngineHostContractEngine engine(*rig.host, rig.home.dir.filePath("sources"));
        QStringList asked;
        // Connected before the contract runs, since the questions are raised while it runs.
        connect(&mgr, &AbstractUiDownloadsManager::fileExistsActionRequired, this,
                [&](qlonglong, int, QStringList files) { asked << files; });
        // Comparing with an empty string, not a flag, puts the text the contract returns into the
        // failure output.
        QCOMPARE(checkUiDownloadsManagerContract({&mgr, &engine}), QString());
        // The local-files module met the files and took the answers: the
        // first overwritten with the source, the second kept.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.at(0).endsWith("/asked-first.bin"), qPrintable(asked.at(0)));
        // A file that cannot be opened reads as empty, so the retry below treats it as not yet
        // written.
        const auto content = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The lambda is called again on each retry and reads the file anew until it holds ten 'n'
        // bytes. The second file needs no retry, as it should still hold its first content.
        QTRY_COMPARE(content(asked.at(0)), QByteArray(10, 'n'));
        QCOMPARE(content(asked.at(1)), QByteArray("already here"));
    }

    // A member left null makes its commands do nothing without a word.
    void takesEveryObjectOfTheEngine()
    {
        DownloadsManagerEngineRig rig;
        QVERIFY(rig.started);
        const LocalUiDownloadsManagerEngine e(rig.host->dmCore());
        // The members are checked in groups, so the line of a failure narrows down which one is
        // null.
        QVERIFY(e.downloadsManager && e.infosKeeper && e.tracker && e.topmostLogics && e.autoStartPreventer);
        QVERIFY(e.fileExistsActionRequiredManager && e.startedByUserManager);
        QVERIFY(e.ffmpegConverter && e.mp3Converter && e.mp4Converter);
        QVERIFY(e.virusChecker);
        QVERIFY(e.missingFilesTracker);
    }

    void userChoicesReachTheEnginesTuners()
    {
        DownloadsManagerEngineRig rig;
        QVERIFY(rig.started);
        // Shared with the relay, so the test sees the list the relay writes to.
        auto folders = QSharedPointer<ChosenFolders>::create();
        DmAppUserActionsManager relay(rig.host->dmCore(), folders);
        AbstractDownloadPersistentInfo info;
        info.destination = {DdtFolder, rig.home.dir.filePath("chosen"), {}};
        relay.onUserChangedDownloadSettings(5, info, QSharedPointer<CreatingDownloadAccompanyingInfo>::create(), 0x1,
                                            true);
        relay.onUserChangedDownloadOptions(5, {{AbstractDownloadOption::PreferredFileFormat, "mp4"}}, {}, true);
        // onUserChosenFolder() prepends without dropping duplicates, so a folder reported twice
        // that way would give two entries and not match this list of one.
        QTRY_COMPARE(folders->chosen, QStringList{rig.home.dir.filePath("chosen")});
        // Read from the engine's own downloads module, not from the relay, to show that the option
        // went all the way through.
        const auto defaults = rig.host->dmCore()->m_downloadsModule->m_defaultDownloadOptionsManager;
        QTRY_COMPARE(defaults->value(AbstractDownloadOption::PreferredFileFormat).toString(), "mp4");
    }
};

QTEST_MAIN(TstLocalUiDownloadsManagerRealEngine)
#include "tst_localuidownloadsmanagerrealengine.moc"
