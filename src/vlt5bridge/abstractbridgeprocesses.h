#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the switch helper asks of the system about processes.
class AbstractBridgeProcesses
{
public:
    struct RawProcess
    {
        quint32 pid = 0;
        quint32 parentPid = 0;
        QString fileName;     // the executable's file name, or the kernel's short name
        QString executable;   // empty when it cannot be read
        QByteArray arguments; // NUL-separated; empty when it cannot be read
    };

    virtual ~AbstractBridgeProcesses() = default;

    // Every process that could be read, in ascending id order.
    virtual QList<RawProcess> processes() const = 0;
    virtual quint32 ownPid() const = 0;
    virtual QString ownExecutable() const = 0;
    // Whether a live process holds a named mutex of that name.
    virtual bool isMutexHeld(const QString& name) const = 0;
    // A handle to wait on; -1 when the process cannot be opened.
    virtual int openForWaiting(quint32 pid) = 0;
    // Returns when the process ended or after timeoutMs; at once for -1.
    virtual void waitForExit(int handle, int timeoutMs) = 0;
    virtual void closeHandle(int handle) = 0;
};
