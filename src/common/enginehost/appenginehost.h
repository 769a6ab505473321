#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QWeakPointer>
#include <functional>

class AbstractCustomProtocolUrlTranslator;
class AbstractDownloadsModules;
class AbstractDownloadsModulesInSharedLibsCollection;
class AbstractDownloadsModulesTools;
class AppNetworkCore;
class AppServerQueryHelper;
class CommonAppCoreHelper;
class DmCoreModule;
class QtAbstractBatteryInfo;
class QtAbstractModule;
class QtAbstractNetworkStatus;
class QtAppAbstractSettingsManager;
class QtCloneableObject;
class QtNetworkOnlineStateForcedChecker;
class QtTasksSpeedsTracker;

// The download engine with the inputs the application's start-up gives it:
// the core helper's services over the data folder of the environment, the
// network core and the downloads modules in a thread named "Network thread",
// and DmCoreModule there. Lives in the main thread.
class AppEngineHost : public QObject
{
    Q_OBJECT
public:
    static QUrl defaultErrorsReportUrl();
    // A standalone engine process finds its data in the application's data
    // location: the folder's parent stands for the data home and its name for
    // the application's, so the location is the folder itself. The other
    // standard locations go inside it, so a run touches nothing else. Call
    // after the QCoreApplication is made.
    static void placeDataFolder(const QString& dataFolder);

    struct Options
    {
        // The program's folder for the core helper (ffmpeg, translations).
        QString programDir;
        // The module libraries; empty takes the program's own folder.
        QString modulesFolder;
        // Where download error reports go; the common query is appended.
        QUrl errorsReportUrl = defaultErrorsReportUrl();
        // The sleep preventer and the last shutdown times, as the desktop gives them.
        bool optionalInputs = true;
        QSharedPointer<QtAbstractBatteryInfo> batteryInfo;
        QSharedPointer<QtAbstractNetworkStatus> networkStatus;
        // The program's parts above the application core, each seen through
        // the engine's interface; the engine runs without those left out.
        QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator;
        // Made in the Network thread once the downloads modules run.
        std::function<QSharedPointer<QtNetworkOnlineStateForcedChecker>(
            QWeakPointer<AbstractDownloadsModulesTools>, QWeakPointer<AppServerQueryHelper>)>
            onlineStateChecker;
        // What the modules see of the program, made over its settings.
        std::function<QSharedPointer<QtCloneableObject>(QSharedPointer<QtAppAbstractSettingsManager>)> modulesApp;
    };

    explicit AppEngineHost(Options options, QObject* parent = nullptr);
    ~AppEngineHost() override;

    // Everything up to the engine; the engine module exists but has not
    // started. False when the database or a module before it failed.
    bool prepare(int timeoutMs = 30000);
    // initialize(true) from this thread; true once it has finished.
    bool startEngine(int timeoutMs = 30000);
    bool stopEngine(int timeoutMs = 30000);
    // Stops the engine if it runs, then the modules before it.
    void shutdown();

    // Runs fn in the Network thread and waits for it.
    void runInNetworkThread(const std::function<void()>& fn);
    // Waits for the module's initializeRunning(false, init) after `trigger`.
    static bool waitForModule(QtAbstractModule* module, bool init, const std::function<void()>& trigger,
                              int timeoutMs);

    QThread* networkThread() { return &m_networkThread; }
    QSharedPointer<CommonAppCoreHelper> coreHelper() const { return m_coreHelper; }
    QSharedPointer<AppNetworkCore> networkCore() const { return m_networkCore; }
    QSharedPointer<AbstractDownloadsModules> downloadsModules() const { return m_downloadsModules; }
    QSharedPointer<DmCoreModule> dmCore() const { return m_dmCore; }

private:
    void createEngine();

    Options m_options;
    QThread m_networkThread;
    QSharedPointer<QtTasksSpeedsTracker> m_tasksSpeedsTracker;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<AppNetworkCore> m_networkCore;
    QSharedPointer<QtCloneableObject> m_downloadsModulesApp;
    QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection> m_modulesLibraries;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QSharedPointer<QtNetworkOnlineStateForcedChecker> m_onlineStateForcedChecker;
    QSharedPointer<DmCoreModule> m_dmCore;
    bool m_prepared = false;
};
