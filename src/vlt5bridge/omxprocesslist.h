#pragma once

#include "qt/process/omxcommandline.h"

#include <QList>

class AbstractBridgeProcesses;

struct omxProcessInfo
{
    QString fileName;
    omxCommandLine commandLine; // empty when it could not be read
    quint32 processId = 0;
    quint32 parentProcessId = 0;
};

// A list of the running processes.
class omxProcessList
{
public:
    enum Mode { ExecutablePaths = 1, CommandLines = 2 };

    explicit omxProcessList(const AbstractBridgeProcesses& source);
    virtual ~omxProcessList() = default;

    // Mode 1 reads each executable path, mode 2 the whole command line;
    // other values leave the command lines empty.
    void update(int mode);
    // The first entry whose executable is the path; -1 when none is.
    int indexOfExecutable(const QString& path) const;
    QList<omxProcessInfo> processes() const { return m_processes; }

private:
    const AbstractBridgeProcesses& m_source;
    QList<omxProcessInfo> m_processes;
};
