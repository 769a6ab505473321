#pragma once

#include "abstractbridgeprocesses.h"

// Processes from /proc, the named mutex of omxLinuxNamedMutex, waits on a pidfd.
class LinuxBridgeProcesses : public AbstractBridgeProcesses
{
public:
    explicit LinuxBridgeProcesses(const QString& procRoot = QStringLiteral("/proc"));

    QList<RawProcess> processes() const override;
    quint32 ownPid() const override;
    QString ownExecutable() const override;
    bool isMutexHeld(const QString& name) const override;
    int openForWaiting(quint32 pid) override;
    void waitForExit(int handle, int timeoutMs) override;
    void closeHandle(int handle) override;

    // The parent id and short name from the text of /proc/<pid>/stat; false
    // when it is not such a text (the name may hold blanks and parentheses).
    static bool parseStat(const QByteArray& stat, quint32* parentPid, QString* name);

private:
    QString m_procRoot;
};
