#pragma once

#include "app/qt/abstracterror.h"
#include "qt/process/qtprocesssandboxmanager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <atomic>
#include <functional>

// Runs outside programs for the rest of the system. Every launch has an id
// from nextId(); all that happens to it is told by signals carrying that id,
// ending with exactly one finished().
class QtProcessLaunchManager : public QObject
{
    Q_OBJECT
public:
    struct Sandbox : QtProcessSandboxManager::SandboxSettings
    {
        bool enabled = false;
        bool allowUnsandboxedStart = true;
    };

    // Schedules fn after ms milliseconds in the manager's thread; replaceable so
    // that the pause after an abort can be driven without waiting.
    using DelayedCall = std::function<void(int ms, std::function<void()> fn)>;

    static constexpr int kQueueRestartDelayMs = 1000;

    explicit QtProcessLaunchManager(QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent = nullptr);
    ~QtProcessLaunchManager() override;

    int nextId();
    bool isRunning() const;

    void setDelayedCall(DelayedCall call);

    // The text a log line shows for an argument: URLs lose their user
    // information and query, which may carry passwords and tokens.
    static QString loggableArgument(const QString& arg);

signals:
    void running(bool isRunning);
    void launching(int id);
    void dataFromProcess(int id, QByteArray data);
    void errorDataFromProcess(int id, QByteArray data);
    void progress(int id, qlonglong current, qlonglong total);
    void finished(int id, AbstractError error, int exitCode);

public slots:
    void launch(int id, QString path, QStringList args, QString workingDir, bool mergeChannels, bool useQueue,
                QtProcessLaunchManager::Sandbox sandbox, int maxRunningProcessesInQueue = 1);
    void abort(int id);
    void abortList(QList<int> ids);
    void abortAll();

private slots:
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessErrorOccurred(QProcess::ProcessError error);
    void onProcessReadyRead();
    void onProcessReadyReadStandardError();
    void startNextInQueueIfPossible();

private:
    struct ProcessItem
    {
        QString path;
        QStringList args;
        QString workingDir;
        Sandbox sandbox;
        int maxRunningProcessesInQueue = 1;
        QSharedPointer<QProcess> process;
        bool aborted = false;
        bool mergeChannels = true;
    };

    struct ProcessFinishedItems
    {
        bool queueSlotFreed = false;
        bool delayQueueStart = false;
    };

    void startProcess(int id, bool fromQueue);
    void onFinished(int id, const AbstractError& error, int exitCode, const QByteArray& out, const QByteArray& err,
                    bool abortedBeforeStart);
    void processFinishedItem(ProcessFinishedItems& items, int id, const AbstractError& error, int exitCode,
                             const QByteArray& out, const QByteArray& err, bool abortedBeforeStart);
    void endProcessFinishedItems(const ProcessFinishedItems& items);
    void checkIfAllFinished();
    void setRunning(bool flag);
    // The launch of a notifying process; -1 once its end has been handled.
    int idOfSender() const;

    QSharedPointer<QtProcessSandboxManager> sandboxManager;
    std::atomic<int> nextIdCounter{1};
    QList<int> queue;
    QSet<int> runningFromQueue;
    QHash<int, ProcessItem> items;
    QHash<QObject*, int> processIds;
    bool startNextScheduled = false;
    std::atomic<bool> runningFlag{false};
    DelayedCall delayedCall;
};

Q_DECLARE_METATYPE(QtProcessLaunchManager::Sandbox)
