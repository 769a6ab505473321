/*
 * Checks how DmAppUserActionsManager passes on what a user changed while creating a download:
 * settings go to a tuner and then to the recent folders, options to an options tuner. The
 * recording classes append a line and their thread to one shared Heard, and RelayRig joins them to
 * a relay, normally with an engine thread. A test calls the relay from its own thread, waits in
 * settled() until the lines have arrived, and compares texts and threads. The last test stands
 * apart and checks that enumerations can be found by name after registration.
 */
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "local/downloads/dmappuseractionsmanager.h"
#include "registeruienummetatypes.h"
#include "settings/abstractuirecentfolders.h"

#include <QMetaType>
#include <QMutex>
#include <QTest>
#include <QThread>

namespace {

// What the tuners and the folders heard, in order, with the thread each ran in.
struct Heard
{
    // Guards both lists: the tuners add from the engine thread while the folders add, and
    // settled() reads, in the test's thread.
    QMutex mutex;
    QStringList lines;
    // Runs parallel to lines: threads[i] is where lines[i] was recorded, because add() appends to
    // both under one lock.
    QList<QThread*> threads;
    void add(const QString& line)
    {
        QMutexLocker l(&mutex);
        lines << line;
        threads << QThread::currentThread();
    }
};

class RecordingTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    explicit RecordingTuner(Heard& heard) : m_heard(heard) {}
    // Part of the interface but not under test: it changes nothing and records nothing.
    bool tune(qint64, AbstractDownloadPersistentInfo&, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        return false;
    }
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo, quint64 fields) override
    {
        // The field mask is printed in decimal, so 0x3 reads as 3. The last word tells whether the
        // accompanying info came through, as in "settings 4 /d/new 3 acc".
        m_heard.add(QString("settings %1 %2 %3 %4").arg(id).arg(info.destination.path).arg(fields).arg(accInfo ? "acc" : "-"));
    }

private:
    Heard& m_heard;
};

class RecordingOptionsTuner : public AbstractDownloadTuner
{
public:
    explicit RecordingOptionsTuner(Heard& heard) : m_heard(heard) {}
    bool tune(AbstractDownload*, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override { return false; }
    void onUserChangedOptions(qint64 id, const Options& options, QSharedPointer<CreatingDownloadAccompanyingInfo>&,
                              bool creatingDownload) override
    {
        // Pairs keep the order in which the options container yields them, with the option as its
        // number, so a relay that reordered the options would change the text.
        QStringList pairs;
        for (const auto& [option, value] : options)
            pairs << QString("%1=%2").arg(quint64(option)).arg(value.toString());
        m_heard.add(QString("options %1 [%2] %3").arg(id).arg(pairs.join(',')).arg(creatingDownload));
    }

private:
    Heard& m_heard;
};

class RecordingFolders : public AbstractUiRecentFolders
{
public:
    explicit RecordingFolders(Heard& heard) : m_heard(heard) {}
    QStringList list() const override { return {}; }
    void setList(QStringList) override {}
    void onUserChosenFolder(QString folder) override { m_heard.add("folder " + folder); }
    void removeFolder(QString) override {}

private:
    Heard& m_heard;
};

// The relay with its tuners in an engine thread of their own.
struct RelayRig
{
    // Without an engine thread the thread object stays unstarted and the relay gets a null engine
    // object, which is how it is told to call the tuners directly.
    explicit RelayRig(bool engineThread = true)
    {
        if (engineThread) {
            thread.start();
            // An object can only be pushed away from the thread it lives in, so this has to run
            // here, in the thread that created it. Afterwards its thread is the one in which the
            // tuners are expected to run.
            engineObject.moveToThread(&thread);
        }
        DmAppUserActionsEngine engine{QSharedPointer<RecordingTuner>::create(heard),
                                      QSharedPointer<RecordingOptionsTuner>::create(heard),
                                      engineThread ? &engineObject : nullptr};
        relay = std::make_unique<DmAppUserActionsManager>(engine, folders);
    }
    ~RelayRig()
    {
        // The relay goes while the engine thread still runs. Then the loop is told to quit and is
        // waited for, since a QThread must not be destroyed while running. For a thread that was
        // not started, quit and wait return at once.
        relay.reset();
        thread.quit();
        thread.wait();
    }
    // Waits for at least count lines, for about 300 ms (60 rounds of 5 ms), and returns whatever
    // was heard. Missing lines therefore show up as a failed comparison and not as a hang.
    QStringList settled(int count)
    {
        // The answers come back through both event loops.
        for (int i = 0; i < 60; ++i) {
            {
                // The lock ends with this block. Held across the wait below, it would stop the
                // engine thread in Heard::add().
                QMutexLocker l(&heard.mutex);
                if (heard.lines.size() >= count)
                    break;
            }
            // Waiting this way runs the event loop of the test's thread, without which the folder
            // line could not be delivered here.
            QTest::qWait(5);
        }
        // A further pause after the expected number, so that a surplus line is caught too.
        QTest::qWait(20);
        QMutexLocker l(&heard.mutex);
        return heard.lines;
    }

    // Must stay the first member: folders is initialised from it, and the tuners and folders keep
    // references to it, so it has to be destroyed last.
    Heard heard;
    QThread thread;
    QObject engineObject;
    QSharedPointer<RecordingFolders> folders = QSharedPointer<RecordingFolders>::create(heard);
    std::unique_ptr<DmAppUserActionsManager> relay;
};

AbstractDownloadPersistentInfo recordIn(const QString& folder)
{
    AbstractDownloadPersistentInfo info;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    return info;
}

} // namespace

class TstUiUserActions : public QObject
{
    Q_OBJECT
private slots:
    // The settings line must come before the folder line, although the two are recorded in
    // different threads.
    void chosenFolderReachesTheTunersThenTheFolders()
    {
        RelayRig rig;
        auto acc = QSharedPointer<CreatingDownloadAccompanyingInfo>::create();
        AbstractDownloadPersistentInfo info = recordIn("/d/new");
        rig.relay->onUserChangedDownloadSettings(4, info, acc, 0x3, true);
        // Changes the caller's record after the call. The lines below still expect /d/new, so the
        // relay has to work on the values it got at the time of the call.
        info.destination.path = "/changed/after/the/call";
        QCOMPARE(rig.settled(2), (QStringList{"settings 4 /d/new 3 acc", "folder /d/new"}));
        QCOMPARE(rig.heard.threads.at(0), &rig.thread);
        QCOMPARE(rig.heard.threads.at(1), QThread::currentThread());
    }

    // Mask 0x2 brings no folder line, whereas 0x1 alone does in
    // withoutAnEngineThreadTheCallersThread().
    void titleOnlyTellsTheTunersAlone()
    {
        RelayRig rig;
        rig.relay->onUserChangedDownloadSettings(4, recordIn("/d"), {}, 0x2, true);
        // Asks for two lines though one is expected, so the full wait runs out and a late folder
        // line would still be seen.
        QCOMPARE(rig.settled(2), QStringList{"settings 4 /d 2 -"});
    }

    // The last argument is false in both calls, meaning that no download is being created. The
    // mask 0x3 would otherwise tell the tuner and the folders.
    void changesOutsideCreationAreIgnored()
    {
        RelayRig rig;
        rig.relay->onUserChangedDownloadSettings(4, recordIn("/d"), {}, 0x3, false);
        rig.relay->onUserChangedDownloadOptions(4, {{AbstractDownloadOption::PreferredFileType, 2}}, {}, false);
        QCOMPARE(rig.settled(1), QStringList{});
    }

    void optionsReachTheOptionsTunerInOrder()
    {
        RelayRig rig;
        rig.relay->onUserChangedDownloadOptions(
            5, {{AbstractDownloadOption::PreferredFileFormat, "mp4"}, {AbstractDownloadOption::PreferredVideoHeight, 1080}},
            {}, true);
        rig.relay->onUserChangedDownloadOptions(6, {}, {}, true);
        // The format (32) stays ahead of the height (4), so the order is the one given and not
        // that of the numbers. An empty set of options is reported as well, with empty brackets.
        QCOMPARE(rig.settled(2), (QStringList{"options 5 [32=mp4,4=1080] 1", "options 6 [] 1"}));
        QCOMPARE(rig.heard.threads.at(0), &rig.thread);
    }

    // Reads the lines straight after the call without running an event loop, so both lines must
    // have been recorded before the relay returned.
    void withoutAnEngineThreadTheCallersThread()
    {
        RelayRig rig(false);
        rig.relay->onUserChangedDownloadSettings(4, recordIn("/d"), {}, 0x1, true);
        QCOMPARE(rig.heard.lines, (QStringList{"settings 4 /d 1 -", "folder /d"}));
    }

    // QMetaType::fromName() finds types that are registered, so the lookups have to follow
    // registerUiEnumMetaTypes(). Besides being valid, a type must carry the enumeration flag.
    void enumerationsKnownByName()
    {
        const QList<QByteArray> names{
            "AbstractDownloadsUi::DownloadState", "AbstractDownloadsUi::DownloadPriority",
            "AbstractDownloadsUi::DownloadResumeSupport", "AbstractDownloadsUi::SortBy",
            "AbstractDownloadsUi::DownloadAbortReason", "AbstractDownloadsUi::FileType",
            "AbstractDownloadsUi::CryptographicHashAlgorithm", "AbstractDownloadsUi::DownloadFlags",
            "AbstractDownloadsUi::DownloadType", "AbstractDownloadsUi::DownloadExportField",
            "AbstractDownloadsUi::DownloadExistingFileReaction", "AbstractDownloadsUi::DownloadFileExistsAction",
            "AppNotificationEvent::Event",
            "AbstractDownloadsUi::DownloadsSortBy", "AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit",
            "AbstractDownloadsUi::DownloadsWithMissingFilesFilter", "AbstractDownloadOption::Option",
            "AbstractDownloadsUi::UiExistingFileReaction", "AbstractDownloadsUi::SelectedForDownload",
            "AbstractDownloadsUi::UiBtEncryptionPolicy"};
        registerUiEnumMetaTypes();
        QList<int> ids;
        for (const QByteArray& name : names) {
            const QMetaType type = QMetaType::fromName(name);
            QVERIFY2(type.isValid(), name.constData());
            QVERIFY2(type.flags() & QMetaType::IsEnumeration, name.constData());
            ids << type.id();
        }
        // A second registration must be harmless: the ids stay the ones collected above, because
        // code may have stored them.
        registerUiEnumMetaTypes();
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(QMetaType::fromName(names[i]).id(), ids[i]);
        // The counterpart to the list above: these two names must remain unknown even after
        // registration.
        QVERIFY(!QMetaType::fromName("AbstractDownloadsUi::ExternalLink").isValid());
        QVERIFY(!QMetaType::fromName("AbstractDownloadsUi::DownloadFileFlags").isValid());
        // A queued signal can carry them by name.
        QCOMPARE(QVariant::fromValue(AbstractDownloadsUi::DfeaOverwrite).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TstUiUserActions)
#include "tst_uiuseractions.moc"
