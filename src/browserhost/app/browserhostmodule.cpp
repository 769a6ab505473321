/*
 * Sets up the path of the browser's messages: a receiver reads them in a thread of its own, the
 * tasks processor handles them, and a sender is there for the answers. start builds the consumers
 * before reading begins, and stop takes them down before it ends the thread. When the input
 * finishes, the receiver asks the shutdown manager to end the application.
 */
#include "browserhostmodule.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include "appclientmodule.h"
#include "applocalizationmanager.h"
#include "appsettings.h"
#include "console/consolemessagesreceiver.h"
#include "console/consolemessagessender.h"
#include "parentbrowserdetector.h"
#include "app/qt/qtqobjectstracker.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "settings/webextensionsettingsmanager.h"
#include "tasks/browserhosttasksprocessor.h"

BrowserhostModule::BrowserhostModule(QSharedPointer<QtAppDelayedShutdownManager> shutdownManager,
                                     QSharedPointer<AppClientModule> clientModule, QObject* parent)
    : QtAbstractModule(parent), m_shutdownManager(std::move(shutdownManager)), m_clientModule(std::move(clientModule))
{
}

BrowserhostModule::~BrowserhostModule()
{
    // Covers a module destroyed without a stop; after an earlier stop the pointers are null and
    // nothing happens.
    stop();
}

void BrowserhostModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    if (init)
        start();
    else
        stop();
    setInitializeRunning(false, init);
}

void BrowserhostModule::start()
{
    // The receiver doubles as the sign that the module is running, so a second start changes
    // nothing.
    if (m_receiver)
        return;
    // Binary mode: Linux streams translate no line ends. Nothing but frames
    // may reach the browser's pipe.
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    for (QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg})
        category->setEnabled(type, false);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));

    m_localization = makeTrackedQObject<AppLocalizationManager>();
    loadLocalization();

    m_receiver = makeTrackedQObject<ConsoleMessagesReceiver>();
    if (QCoreApplication::arguments().contains(QStringLiteral("--buggybrowser")))
        m_receiver->enableFlags(ConsoleMessagesReceiver::DecimalLength, true);
    // The dispatcher tells the receiver of each message it has handled.
    m_receiver->setUnhandledMessagesLimit(2);
    connect(m_receiver.data(), &ConsoleMessagesReceiver::finished, m_shutdownManager.data(),
            &QtAppDelayedShutdownManager::shutdownAppViaConnection);

    // Reading can block, so it gets its own thread and the main event loop stays free.
    m_readerThread = new QThread(this);
    m_readerThread->setObjectName(QStringLiteral("Read console thread"));
    m_readerThread->start(); // the creating thread's priority
    m_receiver->moveToThread(m_readerThread);

    m_sender = makeTrackedQObject<ConsoleMessagesSender>();
    m_settingsManager = makeTrackedQObject<WebExtensionSettingsManager>(m_clientModule);
    const int browserKind = ParentBrowserDetector::detect();
    // It gets bare pointers to the receiver and the sender, so it must be gone before either of
    // them.
    m_tasksProcessor = makeTrackedQObject<BrowserhostTasksProcessor>(browserKind, m_shutdownManager, m_receiver.data(),
                                                                     m_sender.data(), m_settingsManager,
                                                                     m_clientModule);
    // Queued into the reader thread: reading begins once every consumer exists.
    m_receiver->start();
}

void BrowserhostModule::stop()
{
    m_tasksProcessor.reset();
    m_settingsManager.reset();
    m_sender.reset();
    if (m_readerThread) {
        // Wakes a blocked read; the thread then leaves its event loop.
        m_receiver->stop();
        m_readerThread->quit();
        // A QThread must not be deleted while it runs. The receiver, too, is released only after
        // this, when no read can still be using it.
        m_readerThread->wait();
        delete m_readerThread;
        m_readerThread = nullptr;
    }
    m_receiver.reset();
    m_localization.reset();
}

void BrowserhostModule::loadLocalization()
{
    if (!m_localization)
        return;
    QString localeName;
    if (m_clientModule && m_clientModule->settings())
        localeName = m_clientModule->settings()->value(AppSettings::settingName(AppSettings::LocaleName));
    // A locale named in the settings is loaded without asking whether a translation exists. The
    // system's locale is loaded only if there is one; otherwise nothing is.
    if (!localeName.isEmpty()) {
        m_localization->load(QLocale(localeName));
        return;
    }
    const QLocale system = QLocale::system();
    if (m_localization->hasTranslation(system))
        m_localization->load(system);
}
