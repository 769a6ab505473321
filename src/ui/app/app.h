#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QThread>
#include <QWeakPointer>
#include <memory>

#include "applaunchmode.h"
#include "apprunresult.h"
#include "qt/misc/qttasksspeedstracker.h"

class AppModule;
class AppStartupWindow;
class AppUnixSignalRelay;
class CommonAppCoreHelper;
class QCoreApplication;
class QtAppLoggerLifetime;
class QtQObjectsTracker;

namespace FaultSender {
class Handler;
}

// The application object: what outlives one run (the Qt application object,
// the worker threads, the crash handler, the logger) and the runs themselves.
class App : public QObject
{
    Q_OBJECT
public:
    // The marker the importer takes as proof that this program started it.
    static const char* const ImporterMarker;
    // How long a run waits for the importer before it ends it.
    static constexpr int ImporterTimeoutMs = 5 * 60 * 1000;

    App(int& argc, char** argv, const QDateTime& startTime);
    // Runs the importer with the marker; true when it ended by itself
    // within `timeoutMs`. One it had to end may have kept nothing: it is
    // started again next time.
    static bool runImporter(const QString& program, int timeoutMs);
    ~App() override;

    std::unique_ptr<AppRunResult> run(std::unique_ptr<AppRunResult> previous);

    // What the root module asks for at the end of a run.
    struct RunEnd
    {
        bool needRestart = false;
        bool hasUiApplication = false;
        bool mainWindowWasActive = false;
        bool selfTestRequested = false;
        bool remoteAppConnectRequested = false;
        QString remoteAppId;
        bool runAgainRequested = false;
    };
    static RunEnd runEndOf(const AppModule& module, bool hasUiApplication);
    static AppRunResult resultOf(const RunEnd& end, int exitCode);
    // The program's arguments as the log shows them: a remote-control link
    // without its query (it carries a password), URLs without user information.
    static QString argumentsForLog(const QStringList& arguments);

public slots:
    void onTooSlowTask(QtTasksSpeedsTracker::TasksTree tasks, qint64 durationSingle, qint64 durationWithNestedTasks);

private:
    std::unique_ptr<AppRunResult> runModules(const QtTasksSpeedsTracker::RunningTask& appStart);
    void logStartupBanner();
    bool checkPreviousVersion();
    QList<int> loadApplicationFonts();
    void flushWorkerThreadsEvents();
    static QString initFailureText(const AppModule& module);
    // True when a signal came before the modules started.
    bool endsRunBeforeModules();
    void showInitFailureDialog(const AppModule& module, const QString& text);
    // The waiting window of a start that will show the main window; null
    // for a hidden start, a hand-over and a display nobody sees.
    std::unique_ptr<AppStartupWindow> showStartupWindow() const;

    int* m_argc;
    char** m_argv;
    QDateTime m_startTime;
    QSharedPointer<AppLaunchMode> m_launchMode;
    std::unique_ptr<QCoreApplication> m_qapp;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QWeakPointer<CommonAppCoreHelper> m_coreHelperWeak;
    QSharedPointer<QtTasksSpeedsTracker> m_tasksSpeedsTracker;
    QSharedPointer<QtQObjectsTracker> m_objectsTracker;
    QThread* m_networkThread = nullptr;
    QThread* m_miscThread = nullptr;
    std::unique_ptr<QtAppLoggerLifetime> m_logger;
    // From the Qt application on; what came before waits in the pipe.
    std::unique_ptr<AppUnixSignalRelay> m_signalRelay;
    bool m_loggerStarted = false;
};
