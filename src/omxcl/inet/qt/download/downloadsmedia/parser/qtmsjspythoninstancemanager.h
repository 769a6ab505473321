/*
 * Declares the object that carries out script runs, one at a time, and can be used again after
 * each. A caller connects to finished, calls launch or launchEx, and may call abort while the run
 * goes on. The settings are fixed at construction; the process id, the output buffers and the
 * error text change from run to run.
 */
#pragma once

#include "app/qt/abstracterror.h"
#include "qt/process/qtprocesslaunchmanager.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QWeakPointer>

class AbstractNetworkAccessChief;
class QtDenoManager;
class QtPythonManager;

// One Python run of a plug-in in the shared runtime, sandboxed to the
// plug-in's folder, its temporary folder and the chosen browser folders.
class QtMsJsPythonInstanceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serializedError READ serializedError NOTIFY errorChanged)
public:
    QtMsJsPythonInstanceManager(QWeakPointer<QtPythonManager> python, QWeakPointer<QtDenoManager> deno,
                                QWeakPointer<AbstractNetworkAccessChief> chief, const QString& pluginRootPath,
                                const QString& tmpFolder, const QStringList& allowedPaths, bool mergeErrorOutput,
                                bool sandbox, const QList<int>& browsers, QObject* parent = nullptr);
    ~QtMsJsPythonInstanceManager() override;

    // The error of the last run that ended through onFinished; a launch refused beforehand leaves
    // it as it was.
    QString serializedError() const { return m_serializedError; }
    // The sandbox a run gets; exposed for its tests.
    QtProcessLaunchManager::Sandbox buildSandbox() const;

public slots:
    void launch(const QString& scriptPath, const QStringList& args, bool interactive);
    // scriptPath is relative to the plug-in's root and must end in .py, in any letter case.
    void launchEx(const QString& scriptPath, const QStringList& args, bool useQueue, int maxRunningProcessesInQueue);
    void abort();

signals:
    void errorChanged();
    void finished(int exitCode, QString error, QString output, QString errorOutput);

private slots:
    void onDataFromProcess(int id, QByteArray data);
    void onErrorDataFromProcess(int id, QByteArray data);
    void onFinished(int id, AbstractError error, int exitCode);

private:
    // Weak references: a strong one is taken for each use, so a waiting run does not keep these
    // services alive.
    QWeakPointer<QtPythonManager> m_python;
    QWeakPointer<QtDenoManager> m_deno;
    QWeakPointer<AbstractNetworkAccessChief> m_chief;
    const QString m_pluginRootPath;
    const QString m_tmpFolder;
    const QStringList m_allowedPaths;
    const bool m_mergeErrorOutput;
    const bool m_sandbox;
    const QList<int> m_browsers;
    // The runtime's id of the current run, or -1 when there is none.
    int m_processId = -1;
    QByteArray m_output;
    QByteArray m_errorOutput;
    QString m_serializedError;
};
