#pragma once

#include <QColor>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>
#include <memory>

#include "app/qt/qtabstractmodule.h"

class AppCore;
class AppNetworkProxySettingsApply;
class AppQmlEngine;
class CppQmlModule;
class QWindow;
class QtMouseTracker;

// The module "Qml": creates the QML engine and loads the main window.
class AppQmlModule : public QtAbstractModule
{
    Q_OBJECT
public:
    static const QUrl BuiltInMainUrl;

    AppQmlModule(QSharedPointer<AppCore> appCore, QSharedPointer<CppQmlModule> cppQml,
                 QSharedPointer<QtAbstractModule> frontend, QWeakPointer<QtAbstractModule> remoteControlCore,
                 QWeakPointer<QtAbstractModule> remoteControlServer, QObject* parent = nullptr);
    ~AppQmlModule() override;

    // The main QML file for the command line's "qurl": only local files and
    // the program's resources load (a fetched page would run with the whole
    // facade); anything else gives the built-in page.
    static QUrl mainQmlUrl(const QUrl& requested);

    // Adds the bundled family's files of `folder` to the application's fonts;
    // how many were added. Without them the shell keeps the default font.
    static int addShellFonts(const QString& folder);
    // The Inter family of the system's fonts folder, added once per process.
    static void addSystemShellFontsOnce();
    // The shell's files under ":/qml_ui/", relative to it, so that QML leaves
    // the places of parts the program does not have empty.
    static QStringList shellFiles();

    QWindow* mainWindow() const;
    AppQmlEngine* engine() const { return m_engine.get(); }

public slots:
    void initialize(bool init) override;
    void applySystemColorsTheme();

private:
    void start();
    void stop();
    void applyScheduledZoom();

    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<CppQmlModule> m_cppQml;
    QSharedPointer<QtAbstractModule> m_frontend;
    QWeakPointer<QtAbstractModule> m_remoteControlCore;
    QWeakPointer<QtAbstractModule> m_remoteControlServer;
    std::unique_ptr<AppQmlEngine> m_engine;
    QSharedPointer<AppNetworkProxySettingsApply> m_proxySettingsApply;
    QSharedPointer<QtMouseTracker> m_mouseTracker;
    QStringList m_warnings;
    bool m_colorsApplied = false;
    bool m_darkTheme = false;
    QColor m_titleBarBackground;
    QColor m_titleBarText;
};
