/*
 * Brings up the objects that the rest of the program shares and takes them down again.
 * initialize(true) runs start(), which first has the core helper parse the command line and set up
 * its workers and localization, then builds the managers and registers features; initialize(false)
 * runs stop(), which drops the managers before the helper's workers. Apart from that, applyLocWa()
 * maintains a process-wide font substitution for Han text: it replaces the pair it installed
 * earlier when the locale calls for another one, and its mutex-guarded state belongs to no single
 * AppCore object.
 */
#include "appcore.h"

#include "app/qt/qtlinuxbatteryinfo.h"
#include "app/qt/qtqobjectstracker.h"
#include "appautorunmanager.h"
#include "appfeaturesmanager.h"
#include "applocalizationmanager.h"
#include "appmiscdata.h"
#include "appmoduledenyshutdownswitch.h"
#include "appmodulerestartmanager.h"
#include "appqsettings.h"
#include "apprcpasswordssqltable.h"
#include "appsettingsmanager.h"
#include "linuxappautorunmanager.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "downloadsmodulesapp.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qt/misc/qttasksspeedstracker.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "qtapplogstream.h"

#include <QFont>
#include <QGuiApplication>
#include <QMutex>
#include <optional>

namespace {

// Qt 6.4 has no application fallback family: the wanted family becomes a
// substitute of the application font's family, with the face of Debian's
// fonts-noto-cjk that stands for it after it.
struct LocWaState
{
    QMutex mutex;
    QString family;
    // The family the substitutes were registered under. The application font may change before the
    // next switch, and the old pair has to be removed under the old key.
    QString appFamily;
};

LocWaState& locWaState()
{
    // A function-local static is built on first use, once even with several threads, so
    // locWaFamily() works before any AppCore exists.
    static LocWaState state;
    return state;
}

QString locWaStandIn(const QString& family)
{
    // Just two families are ever wanted, so whatever is not the Simplified one gets the
    // Traditional face.
    return family == QLatin1String("Microsoft YaHei UI") ? QStringLiteral("Noto Sans CJK SC")
                                                         : QStringLiteral("Noto Sans CJK TC");
}

QString locWaApplicationFamily()
{
    // The cast gives null for a plain QCoreApplication and for no application at all; a default
    // QFont then supplies the family.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font().family()
                                                                        : QFont().family();
}

} // namespace

AppCore::AppCore(QSharedPointer<CommonAppCoreHelper> coreHelper,
                 QSharedPointer<QtTasksSpeedsTracker> tasksSpeedsTracker, QObject* parent)
    : QtAbstractModule(parent), m_coreHelper(std::move(coreHelper)), m_tasksSpeedsTracker(std::move(tasksSpeedsTracker))
{
}

AppCore::~AppCore() = default;

QString AppCore::locWaFamily()
{
    LocWaState& state = locWaState();
    QMutexLocker lock(&state.mutex);
    return state.family;
}

void AppCore::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppCore]: initialize(" << int(init) << ") started";
    // Optional, so that without a tracker start() receives a default TaskRef and everything else
    // runs unchanged.
    std::optional<QtTasksSpeedsTracker::ScopedTask> task;
    if (m_tasksSpeedsTracker)
        task.emplace(m_tasksSpeedsTracker->startTask(init ? QStringLiteral("AppCoreInit")
                                                          : QStringLiteral("AppCoreDeinit")));
    if (init)
        start(task ? task->task() : QtTasksSpeedsTracker::TaskRef());
    else
        stop();
    // Ended by hand, so that the task is over before the closing log line and before the
    // initialize state is cleared.
    task.reset();
    OMX_LOG_DEFAULT << "[AppCore]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppCore::start(const QtTasksSpeedsTracker::TaskRef& task)
{
    // Without a helper nothing is built, and the getters of the managers return null.
    if (!m_coreHelper)
        return;
    m_coreHelper->parseCommandLine();
    m_coreHelper->initWorkers(QtTasksSpeedsTracker::RunningTask(m_tasksSpeedsTracker, task));
    m_coreHelper->initLocalization();

    // A later load of translations can bring another locale, so the fonts follow the signal.
    // UniqueConnection prevents a second connection when start() runs again on the same manager.
    if (const auto localization = m_coreHelper->localizationManager())
        connect(localization.data(), &AppLocalizationManager::translationsLoaded, this, &AppCore::applyLocWa,
                Qt::UniqueConnection);
    // Also called directly, because translations may have been loaded before the connection
    // existed; a repeat for the same family returns early.
    applyLocWa();

    const auto features = m_coreHelper->featuresManager();
    const auto addFeature = [&features](AppFeatures::Feature f) {
        if (features)
            features->addFeature(f);
    };
    // The factories are virtual and called from here, not from the constructor, where an override
    // in a derived class would not be reached. The shared pointer takes over ownership from the
    // released unique one.
    m_autorunManager = QSharedPointer<AppAutorunManager>(createAutorunManager().release());
    if (m_autorunManager && m_autorunManager->isSupported())
        addFeature(AppFeatures::Autorun);
    addFeature(AppFeatures::SystemDefaultApps);
    addFeature(AppFeatures::OpenSystemDefaultAppsSetting);
    addFeature(AppFeatures::LocalDownloadManager);
    addFeature(AppFeatures::MarkOfTheWeb);
    if (m_coreHelper->launchMode().hasUi) {
        addFeature(AppFeatures::OpenFolder);
        addFeature(AppFeatures::ShareFile);
    }

    m_moduleManager = makeTrackedQObject<QtAppModuleManager>(QStringLiteral("Veltrane"), appVersionString());
    // Has to exist before the restart manager, which takes it as an argument.
    m_denyShutdownSwitch = makeTrackedQObject<AppModuleDenyShutdownSwitch>();
    m_restartManager = makeTrackedQObject<AppModuleRestartManager>(m_denyShutdownSwitch);
    // A shutdown that the user asked for passes the deny-shutdown switch.
    connect(m_moduleManager.data(), &QtAppModuleManager::shutdownRequested, m_restartManager.data(),
            &AppModuleRestartManager::requestShutdown);

    std::unique_ptr<QtAbstractBatteryInfo> battery = createBatteryInfo();
    // Without a battery batteryInfo() stays null, and the probing object is destroyed when start()
    // returns.
    if (battery && battery->hasBattery()) {
        m_batteryInfo = QSharedPointer<QtAbstractBatteryInfo>(battery.release());
        addFeature(AppFeatures::Battery);
    }

    addFeature(AppFeatures::SubmitBugReport);
    // With no settings object both plug-in times are 1000 ms, the same as the default given for an
    // absent key.
    const auto iniForPlugins = m_coreHelper->qsettings();
    m_downloadsModulesApp = makeTrackedQObject<DownloadsModulesApp>(
        m_coreHelper->settingsManager(),
        iniForPlugins ? iniForPlugins->value(QStringLiteral("pluginsCallBoundMs"), 1000).toInt() : 1000,
        iniForPlugins ? iniForPlugins->value(QStringLiteral("pluginsAnswerWaitMs"), 1000).toInt() : 1000);
    // Without a database there is no table, and rcPasswords() returns null.
    if (const auto database = m_coreHelper->databaseManager()) {
        m_rcPasswords = QSharedPointer<AppRcPasswordsSqlTable>::create(
            database, QtStoredPasswordsCiphers::createCipher(
                          m_coreHelper->settingsManager().data(),
                          QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey));
    }
    enableUiUpdatedBannerOnce();
}

// Decides about the banner a single time per machine. It is switched on only if an earlier version
// has run here and the settings hold no UI version yet; a first installation has an empty previous
// version and gets none.
void AppCore::enableUiUpdatedBannerOnce()
{
    const auto miscData = m_coreHelper->miscData();
    if (!miscData || miscData->isThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner))
        return;
    const auto ini = m_coreHelper->qsettings();
    if (ini && !miscData->previousVersionRun().isEmpty() && !ini->hasUiVersion())
        ini->setShowUiUpdatedBanner(true);
    // Recorded whatever the decision was, so a machine that got no banner now is not asked again
    // on a later start.
    miscData->addThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner);
}

// Releases users before what they use: the restart manager before its switch, and all managers
// before the helper's workers. Each reset() drops only this object's reference, so an object that
// someone else still shares lives on.
void AppCore::stop()
{
    m_rcPasswords.reset();
    m_downloadsModulesApp.reset();
    m_restartManager.reset();
    m_denyShutdownSwitch.reset();
    m_moduleManager.reset();
    m_batteryInfo.reset();
    m_autorunManager.reset();
    if (m_coreHelper)
        m_coreHelper->releaseWorkers();
}

std::unique_ptr<AppAutorunManager> AppCore::createAutorunManager()
{
    return std::make_unique<AppAutorunManager>(std::make_unique<LinuxAppAutorunManager>());
}

std::unique_ptr<QtAbstractBatteryInfo> AppCore::createBatteryInfo()
{
    return std::make_unique<QtLinuxBatteryInfo>();
}

// Runs at start and after each load of translations. The lock is held through the whole exchange,
// so locWaFamily() never sees a family whose substitutes are only half installed.
void AppCore::applyLocWa()
{
    const QSharedPointer<AppLocalizationManager> localization =
        m_coreHelper ? m_coreHelper->localizationManager() : QSharedPointer<AppLocalizationManager>();
    const QLocale locale = localization ? localization->locale() : QLocale();
    // Only the script counts: zh_CN gives the Simplified family, while zh_TW and also en_US, whose
    // script is Latin, give the Traditional one.
    const QString wanted = locale.script() == QLocale::SimplifiedHanScript ? QStringLiteral("Microsoft YaHei UI")
                                                                             : QStringLiteral("Microsoft JhengHei UI");
    LocWaState& state = locWaState();
    QMutexLocker lock(&state.mutex);
    if (wanted == state.family)
        return;
    if (!state.family.isEmpty()) {
        // Qt keeps substitutes in lower case.
        QStringList substitutes = QFont::substitutes(state.appFamily);
        const QStringList installed{state.family, locWaStandIn(state.family)};
        substitutes.removeIf([&installed](const QString& s) { return installed.contains(s, Qt::CaseInsensitive); });
        // Qt can only clear the whole list, so the substitutes of others are put back afterwards.
        // From "arial, microsoft yahei ui, noto sans cjk sc" just "arial" remains, and the new
        // pair then follows it.
        QFont::removeSubstitutions(state.appFamily);
        QFont::insertSubstitutions(state.appFamily, substitutes);
    }
    // Read again on each switch, as the application font may differ from the one used last time.
    state.appFamily = locWaApplicationFamily();
    QFont::insertSubstitutions(state.appFamily, {wanted, locWaStandIn(wanted)});
    state.family = wanted;
    OMX_LOG_DEFAULT << "[AppCore]: Han fallback family: " << wanted;
}
