/*
 * Declares the factory that scripts call for Python runs. newInstance ties each run to a request
 * id, and abort with that id stops the runs made under it. The settings are the same for each run;
 * only the browsers differ, through the contexts.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <QWeakPointer>

class AbstractNetworkAccessChief;
class QtDenoManager;
class QtMsParseRequestsContextsManager;
class QtPythonManager;

// The script global qtJsPython: one run object per request, and the end of
// every run of an aborted parse.
class QtMsJsPythonManager : public QObject
{
    Q_OBJECT
public:
    QtMsJsPythonManager(QWeakPointer<QtPythonManager> python, QWeakPointer<QtDenoManager> deno,
                        QWeakPointer<AbstractNetworkAccessChief> chief, const QString& pluginRootPath,
                        const QString& tmpFolder, const QStringList& allowedPaths, bool mergeErrorOutput, bool sandbox,
                        QWeakPointer<QtMsParseRequestsContextsManager> contexts, QObject* parent = nullptr);

    // The request's context must be set before this call, because the browsers are chosen here and
    // not at launch.
    Q_INVOKABLE QObject* newInstance(int requestId);

public slots:
    void abort(int requestId);

signals:
    // Carries a request id, not the process id the runtime uses.
    void abortRequested(int requestId);

private:
    QWeakPointer<QtPythonManager> m_python;
    QWeakPointer<QtDenoManager> m_deno;
    QWeakPointer<AbstractNetworkAccessChief> m_chief;
    const QString m_pluginRootPath;
    const QString m_tmpFolder;
    const QStringList m_allowedPaths;
    const bool m_mergeErrorOutput;
    const bool m_sandbox;
    QWeakPointer<QtMsParseRequestsContextsManager> m_contexts;
};
