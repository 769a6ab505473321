#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

struct LoopbackServicesAddress;
class AbstractUiDownloadsModel;
class AppModule;
class CommonAppCoreHelper;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QThread;
class QtAppAutoShutdownManager;
class QtAppDelayedShutdownManager;
class QtAppLoggerLifetime;
class QtTasksSpeedsTracker;

// vlt's whole module chain in this process, over a data folder of its own
// (HOME and the XDG folders in a temporary folder), with its main window on
// the test's display. Every message that names a file of the QML shell is
// kept as a warning of the session.
class ShellSession
{
public:
    ShellSession();
    // Over a folder of the caller's (a prepared data folder under it).
    explicit ShellSession(const QString& home);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Empty when windows can be shown here, else why not.
    static QString displayMissingReason();
    // Makes what the sessions of this process share (the application object
    // among them) when it is not there yet.
    static void prepareProcess();
    // Ends what the sessions of this process share (the application object
    // among them); the test's cleanupTestCase calls it, before static data goes.
    static void endProcess();
    // build/artifacts/ui, made when missing.
    static QString artifactsDir();

    QString homePath() const { return m_homePath; }
    QString dataDir() const;
    // The INI file of the program and of its interface settings.
    QString iniPath() const;
    // Sets `values` in the INI file at `path`, making its folder when missing.
    static void writeIni(const QString& path, const QVariantMap& values);

    // Starts the chain and waits until its main window is shown; false (with
    // the reason in errorText()) when that fails within the limit.
    bool start(int timeoutMs = 60000);
    void stop();
    bool isRunning() const { return m_started; }
    QString errorText() const { return m_error; }

    AppModule* module() const { return m_module.get(); }
    QQuickWindow* window() const;
    // Evaluates `expression` in the main window's context, where the shell's ids
    // live; an error is logged as a warning (so tests failing on warnings see it).
    QVariant eval(const QString& expression) const;
    // Switches the interface version (and the theme, when one is given) and
    // waits until the window shows that version; false when it does not in 5 s.
    bool setLook(int uiVersion, const QString& theme = QString()) const;
    // The window's first page is the downloads page, past the waiting page.
    bool showsDownloadsPage() const;

    // The session `holder` keeps, made and started when it is not running
    // yet (a failed start is logged; errorText() tells why).
    static ShellSession& started(std::unique_ptr<ShellSession>& holder);
    // The end of one case of a test class that shares its session: the QML
    // warnings of the case, the session given up when the case failed, so
    // that what it left open or running is not the next case's.
    static QStringList endCase(std::unique_ptr<ShellSession>& holder);
    QQmlApplicationEngine* engine() const;
    // The facade's "ready": the frontend is up.
    bool isUiReady() const;
    // When the frontend's module ended its start, on clockMs(); -1 while it
    // has not. The local frontend has its data then; the facade, made later
    // in the chain, only reports it.
    qint64 uiReadyAtMs() const;
    // Milliseconds since the first session of the process.
    static qint64 clockMs();
    static qint64 clockNs();
    // Runs an event loop until `done` holds or the limit passes; whether it
    // holds. Unlike QTest::qWaitFor, which sleeps 10 ms between passes, each
    // event is handled as it comes, as in vlt's own event loop, so that the
    // chain's steps and frames are not held back by the wait.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs);

    // Messages naming a "qrc:/qml_ui/" file since the last clear, of any session.
    static QStringList qmlWarnings();
    static void clearQmlWarnings();

    // Grabs the window into artifactsDir()/<name>.png; the path, empty on failure.
    static QString screenshot(QQuickWindow* window, const QString& name);

    // The .qml files under these resource folders, relative to ":/qml_ui/desktop/", sorted.
    static QStringList desktopQmlFiles(const QStringList& folders);
    // Makes and deletes one component of `desktopFile` in the main window's
    // context, on the window; the component's error text, empty when it loaded.
    QString instantiateDesktopFile(const QString& desktopFile) const;

    // The warnings of qmlWarnings() that contain one of `parts`.
    static QStringList qmlWarningsNaming(const QStringList& parts);
    // qmlWarnings() one per line.
    static QString qmlWarningsText();
    // The last lines of the program's log.
    QString logTail(int lines) const;

    // The facade singleton "App"; null before the chain runs.
    QObject* appFacade() const;
    // The model of App.downloads; null before the chain runs.
    AbstractUiDownloadsModel* downloadsModel() const;
    // App.downloads of the facade; null before the chain runs.
    QObject* facadeDownloads() const;
    // Builds a download of `url` through the facade, as the create dialogs
    // do; its request id, or -1 when it was not built within the limit.
    qint64 buildDownload(const QUrl& url, int timeoutMs = 30000) const;
    // Adds a built download; `start` false keeps it stopped.
    void addBuiltDownload(qint64 requestId, bool start) const;

    // The downloads list's context menu for these downloads, made in the main
    // window's context as the list makes it (null and a warning on failure).
    std::unique_ptr<QObject> makeContextMenu(const QVariantList& ids) const;
    // The entries such a menu shows, by their text.
    static QMap<QString, QObject*> presentMenuEntries(QObject* menu);

    // The object named `objectName` in the QML of every window (the first
    // one shown when `shownOnly`).
    static QObject* findObject(const QString& objectName, bool shownOnly = true);
    // The first object made from the QML file `typeName` ("DownloadsViewTools").
    static QObject* findObjectOfType(const QString& typeName);
    static bool isShown(const QObject* object);
    // A left click in the middle of a visible item.
    static bool click(QObject* item);
    // Clicks an item that is shown and enabled, after the frames that place a
    // popup that has just opened; false for a missing, hidden or disabled one.
    static bool clickEnabled(QQuickItem* item);
    // Focuses a text field, clears it and types `text` key by key; false
    // when the field does not take the focus.
    static bool typeInto(QQuickItem* field, const QString& text);
    // The object named `name` below `root` (findIn) when it is a shown item.
    static QQuickItem* shownItemIn(QObject* root, const QString& name);

    // The visible items, in every window of the program, whose "text" holds
    // `text` (the whole text when `exact`).
    static QList<QQuickItem*> itemsWithText(const QString& text, bool exact = false);
    // The same below one item only.
    // The visible item named `name` in the visual tree below `item`: list and
    // repeater rows too, which hang under no object parent.
    static QQuickItem* visibleItemBelow(QQuickItem* item, const QString& name);
    // The same in every shown window.
    static QQuickItem* visibleItemNamed(const QString& name);
    // The object named `name` below `root`, through its visual and object trees.
    static QObject* findIn(QObject* root, const QString& name);
    static QList<QQuickItem*> itemsWithTextIn(QQuickItem* root, const QString& text, bool exact = false);
    static bool waitForText(const QString& text, int timeoutMs = 10000, bool exact = false);

private:
    void setEnvironment() const;
    bool failStart(const QString& reason);
    // A stop that timed out: reports what still runs and leaves the modules
    // alive, failing the current test.
    void abandonModules(int limitMs);
    QString homeFile(const QString& name) const { return m_homePath + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_ownHome;
    // Answers the online check, so the engine starts its downloads.
    std::unique_ptr<LoopbackServicesAddress> m_services;
    QString m_homePath;
    bool m_started = false;
    QString m_error;
    QSharedPointer<QtTasksSpeedsTracker> m_tasksTracker;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<QtAppDelayedShutdownManager> m_delayedShutdown;
    QSharedPointer<QtAppAutoShutdownManager> m_autoShutdown;
    std::unique_ptr<AppModule> m_module;
    // The program's log, in the data folder's "logs" as vlt writes it.
    std::unique_ptr<QtAppLoggerLifetime> m_logger;
};
