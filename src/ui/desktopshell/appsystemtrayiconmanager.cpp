/*
 * Keeps a tray icon in step with the transfer speeds and one setting, and turns clicks and menu
 * entries into signals. The constructor builds the icon, then the menu, then the connections.
 * After that a speed signal runs updateIcon directly, while a settings signal reaches it through
 * applySettings; computeState picks the state and setState puts its picture on the icon. Menu
 * texts are set apart from the entries, so they can be renewed after a language change.
 */
#include "desktopshell/appsystemtrayiconmanager.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appfeaturesmanager.h"
#include "appsettings.h"
#include "qtapplogstream.h"
#include "trackers/abstractuidownloadsstats.h"

namespace {
const char* const ProductName = "Veltrane";

// Without a settings manager the indication counts as on. Callers convert with toInt, which gives
// 0 for text that is no number, so such text switches it off.
QString indicateSettingText(const QtAppAbstractSettingsManager* settings)
{
    return settings ? settings->value(AppSettings::settingName(AppSettings::IndicateDownloadAndUploadUsingTrayIcon))
                    : QStringLiteral("1");
}
} // namespace

AppSystemTrayIconManager::AppSystemTrayIconManager(AppLaunchMode launchMode, int iconStyle,
                                                   QSharedPointer<AbstractUiDownloadsStats> stats,
                                                   QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                   QSharedPointer<AppFeaturesManager> features, QObject* parent)
    : QObject(parent)
    , m_launchMode(std::move(launchMode))
    , m_iconStyle(iconStyle)
    , m_stats(std::move(stats))
    , m_settings(std::move(settings))
    , m_features(std::move(features))
{
    // computeState reads m_stats and m_settings, so both must be set by now.
    m_state = computeState();
    // Asked before the icon exists: Qt's probe opens and drops a bus
    // connection of its own, which a registered item would not survive.
    m_desktopShowsTray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_desktopShowsTray)
        OMX_LOG_DEFAULT << "[AppSystemTrayIconManager]: the desktop shows no tray; the icon waits for one";
    // Shared, because trayIcon() hands it out and it may outlive this manager.
    m_trayIcon = QSharedPointer<QSystemTrayIcon>::create();
    m_menu.reset(new QMenu);
    m_showMainWindow = addAction(&AppSystemTrayIconManager::showMainWindowRequested);
    m_menu->addSeparator();
    m_addDownload = addAction(&AppSystemTrayIconManager::createDownloadRequested);
    m_menu->addSeparator();
    // A remote client gets neither the entry nor its separator; m_preferences stays null, which
    // updateTrayMenuStrings checks.
    if (!m_launchMode.isRemoteAppClient()) {
        m_preferences = addAction(&AppSystemTrayIconManager::preferencesRequested);
        m_menu->addSeparator();
    }
    if (m_features && m_features->hasFeature(AppFeatures::Updates))
        m_checkForUpdates = addAction(&AppSystemTrayIconManager::checkForUpdatesRequested);
    m_about = addAction(&AppSystemTrayIconManager::showAboutRequested);
    m_quit = addAction(&AppSystemTrayIconManager::quitRequested);
    m_menu->setDefaultAction(m_showMainWindow);

    updateTrayMenuStrings();
    m_trayIcon->setContextMenu(m_menu.data());
    // Called directly: updateIcon would find the state unchanged and leave the icon without a
    // picture.
    setState(m_state);
    m_trayIcon->setToolTip(QString::fromLatin1(ProductName));
    connect(m_trayIcon.data(), &QSystemTrayIcon::activated, this, &AppSystemTrayIconManager::onQtTrayIconActivated);
    m_trayIcon->show();

    if (m_stats) {
        // Either signal will do, as updateIcon reads both speeds anew.
        connect(m_stats.data(), &AbstractUiDownloadsStats::totalDownloadSpeedChanged, this,
                &AppSystemTrayIconManager::updateIcon);
        connect(m_stats.data(), &AbstractUiDownloadsStats::totalUploadSpeedChanged, this,
                &AppSystemTrayIconManager::updateIcon);
    }
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppSystemTrayIconManager::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppSystemTrayIconManager::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppSystemTrayIconManager::applySettings);
    }
    // applySettings compares against this value to tell a real switch from news about other
    // settings.
    m_indicateActivity = indicateSettingText(m_settings.data()).toInt() != 0;
    applySettings();
}

AppSystemTrayIconManager::~AppSystemTrayIconManager()
{
    // The notifications back end may hold the icon longer; it must not keep
    // showing a menu that goes with this manager.
    if (m_trayIcon) {
        m_trayIcon->hide();
        m_trayIcon->setContextMenu(nullptr);
    }
}

int AppSystemTrayIconManager::iconStyleFromText(const QString& text)
{
    if (text.compare(QLatin1String("colored"), Qt::CaseInsensitive) == 0)
        return ColoredStyle;
    if (text.compare(QLatin1String("monochrome"), Qt::CaseInsensitive) == 0)
        return MonochromeStyle;
    // Only whole words match, so "mono" ends here.
    return DefaultStyle;
}

QString AppSystemTrayIconManager::iconResource(int iconStyle, int state)
{
    static const char* const names[] = {"icon", "down", "up", "up_down"};
    // A state outside 0 to 3 falls back to the idle picture instead of reading past the table.
    // Downloading (1) in monochrome gives ":/icons/down_mono.png"; the default and colored styles
    // share the .ico files.
    const QString base = QStringLiteral(":/icons/") + QLatin1String(names[state >= Idle && state <= 3 ? state : Idle]);
    return base + (iconStyle == MonochromeStyle ? QStringLiteral("_mono.png") : QStringLiteral(".ico"));
}

QAction* AppSystemTrayIconManager::addAction(void (AppSystemTrayIconManager::*signal)())
{
    // The menu is the parent, so the entries go with it and the QPointer members turn null. The
    // text stays empty until updateTrayMenuStrings; the order of calls is the order in the menu.
    auto* action = new QAction(m_menu.data());
    connect(action, &QAction::triggered, this, signal);
    m_menu->addAction(action);
    return action;
}

int AppSystemTrayIconManager::computeState() const
{
    // Read afresh on each call, so speed changes while the setting is off cannot bring an active
    // picture back.
    if (indicateSettingText(m_settings.data()).toInt() == 0)
        return Idle;
    // The limit itself is still idle: 60 down with 61 up gives Uploading.
    const bool down = m_stats && m_stats->totalDownloadSpeed() > IdleSpeedUpTo;
    const bool up = m_stats && m_stats->totalUploadSpeed() > IdleSpeedUpTo;
    if (down && up)
        return DownloadingAndUploading;
    return down ? Downloading : up ? Uploading : Idle;
}

void AppSystemTrayIconManager::setState(int state)
{
    m_state = state;
    QIcon icon(iconResource(m_iconStyle, state));
    // The platform may recolour a mask, so only the monochrome pictures are marked as one.
    icon.setIsMask(m_iconStyle == MonochromeStyle);
    m_trayIcon->setIcon(icon);
}

void AppSystemTrayIconManager::updateIcon()
{
    // A rise from 1000 to 2000 bytes per second keeps the state, so the icon is not set again.
    const int state = computeState();
    if (state != m_state)
        setState(state);
}

void AppSystemTrayIconManager::applySettings()
{
    const bool indicate = indicateSettingText(m_settings.data()).toInt() != 0;
    if (indicate == m_indicateActivity)
        return;
    m_indicateActivity = indicate;
    updateIcon();
}

void AppSystemTrayIconManager::onQtTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context)
        emit setMainWindowForegroundRequested();
    else
        emit showMainWindowRequested();
}

void AppSystemTrayIconManager::updateTrayMenuStrings()
{
    // These four entries are made together in the constructor, so one check stands for them.
    if (!m_showMainWindow)
        return;
    m_showMainWindow->setText(QObject::tr("Show main window"));
    m_addDownload->setText(QObject::tr("Add download"));
    // The name goes in after translation, so a translator sees "About %1".
    m_about->setText(QObject::tr("About %1").arg(QString::fromLatin1(ProductName)));
    m_quit->setText(QObject::tr("Quit"));
    if (m_preferences)
        m_preferences->setText(QObject::tr("Preferences..."));
    if (m_checkForUpdates)
        m_checkForUpdates->setText(QObject::tr("Check for updates..."));
}
