#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSystemTrayIcon>

#include "applaunchmode.h"

class AbstractUiDownloadsStats;
class AppFeaturesManager;
class QAction;
class QMenu;
class QtAppAbstractSettingsManager;

// The program's icon in the desktop's tray: shows whether downloads or uploads
// run and offers the main window, a new download, preferences, updates, about
// and quit. Everything it asks for goes out as a signal.
class AppSystemTrayIconManager : public QObject
{
    Q_OBJECT

public:
    enum IconStyle { DefaultStyle = 0, ColoredStyle = 1, MonochromeStyle = 2 };
    enum ActivityState { Idle = 0, Downloading = 1, Uploading = 2, DownloadingAndUploading = 3 };
    // Speeds up to this many bytes per second count as no activity.
    static constexpr qint64 IdleSpeedUpTo = 60;

    AppSystemTrayIconManager(AppLaunchMode launchMode, int iconStyle, QSharedPointer<AbstractUiDownloadsStats> stats,
                             QSharedPointer<QtAppAbstractSettingsManager> settings,
                             QSharedPointer<AppFeaturesManager> features, QObject* parent = nullptr);
    ~AppSystemTrayIconManager() override;

    // "colored" and "monochrome" in any case; anything else is the default.
    static int iconStyleFromText(const QString& text);
    static QString iconResource(int iconStyle, int state);

    QSharedPointer<QSystemTrayIcon> trayIcon() const { return m_trayIcon; }
    // Whether the desktop showed a tray when this was made: balloons on an
    // icon nobody sees would be lost.
    bool desktopShowsTray() const { return m_desktopShowsTray; }
    QMenu* menu() const { return m_menu.data(); }
    int activityState() const { return m_state; }

signals:
    void setMainWindowForegroundRequested();
    void showMainWindowRequested();
    void createDownloadRequested();
    void showAboutRequested();
    void quitRequested();
    void preferencesRequested();
    void checkForUpdatesRequested();

public slots:
    void updateTrayMenuStrings();

private slots:
    void onQtTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void updateIcon();
    void applySettings();

private:
    int computeState() const;
    void setState(int state);
    QAction* addAction(void (AppSystemTrayIconManager::*signal)());

    const AppLaunchMode m_launchMode;
    const int m_iconStyle;
    QSharedPointer<AbstractUiDownloadsStats> m_stats;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AppFeaturesManager> m_features;
    int m_state = Idle;
    QSharedPointer<QSystemTrayIcon> m_trayIcon;
    // Parentless: a tray menu must outlive no window and belongs to no widget.
    QScopedPointer<QMenu> m_menu;
    QPointer<QAction> m_showMainWindow;
    QPointer<QAction> m_addDownload;
    QPointer<QAction> m_preferences;
    QPointer<QAction> m_checkForUpdates;
    QPointer<QAction> m_about;
    QPointer<QAction> m_quit;
    bool m_indicateActivity = true;
    bool m_desktopShowsTray = false;
};
