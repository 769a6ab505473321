#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <QTimer>
#include <memory>

#include "app/qt/qtabstractcomplexmodule.h"
#include "inet/qt/download/abstractdownloadabortreason.h"

class AppRemoteFrontendClientModule;
class CommonAppCoreHelper;
class QtAppSystemWideStateOwner;

// The first module of the chain: one process at a time runs the application
// for this user. A process that finds another instance hands its command
// line's request to it, waits for its answer and asks to exit: with code 0
// once every download was added (or the request went to the running
// instance's new-download dialog), with code 3 when one was refused, failed
// or no answer came in time. The owner records the run state.
class AppSingleInstanceManagerModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    enum AppRunState { Starting = 0, Running = 1, ShuttingDown = 2, Stopped = 3 };

    // The exit code of a start whose request was not handed over or not taken.
    static constexpr int HandOverFailedExitCode = 3;

    struct Intervals
    {
        // From the start of the talk to the running instance's answer; by
        // default "handOverTimeoutMs" of settings.ini.
        int handOverMs = 10000;
        int takeOverMs = 30000;
    };

    explicit AppSingleInstanceManagerModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                            QObject* parent = nullptr);
    ~AppSingleInstanceManagerModule() override;

    static QString stateName(bool hasUi);
    static QString runningInstanceServerName();
    // Whether another process holds the state now; the look leaves it as it was.
    static bool isStateHeldByAnother(bool hasUi);

    void setIntervals(const Intervals& intervals)
    {
        m_intervals = intervals;
        m_intervalsSet = true;
    }
    // 0, or the code a messenger or late starter ends the process with.
    int exitCode() const { return m_exitCode; }
    bool isMessenger() const { return m_client != nullptr; }

    void markAppRunning();
    void markAppShuttingDown();

public slots:
    void onConnectedStateChanged(bool connected);
    void onSentAllData();
    void sendAll();
    void onWaitConnectTimeout();
    void onJobFinished(qlonglong id, bool added, bool aborted, AbstractDownloadAbortReason abortReason, QString error,
                       bool isSilent);
    void onJobHandedOn(qlonglong id);
    void onJobRetryPending(qlonglong id, QString error, QDateTime retryTime);
    void doneTalking();

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private:
    void failStateUse();
    void createClient();
    // Ends a start that did not hand its request over: said on standard
    // error and in the log, exit code 3.
    void endWithoutHandOver(const QString& why);
    void reportNotHandedOver(const QString& why);
    // The request reached the running instance, which did not take it all.
    void reportNotTaken(const QString& text);

    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    std::unique_ptr<QtAppSystemWideStateOwner> m_stateOwner;
    QSharedPointer<AppRemoteFrontendClientModule> m_client;
    QTimer m_waitTimer;
    Intervals m_intervals;
    bool m_intervalsSet = false;
    bool m_waitingForConnection = false;
    bool m_waitingForAnswer = false;
    qint64 m_jobId = -1;
    int m_downloadsCount = 0;
    bool m_sentAll = false;
    bool m_done = false;
    int m_exitCode = 0;
};
