#pragma once

#include "qt/process/qtprocesslaunchmanager.h"

#include <QMutex>

// Finds the Deno runtime on PATH and builds the sandbox it runs in.
class QtDenoManager : public QtProcessLaunchManager
{
    Q_OBJECT
public:
    explicit QtDenoManager(QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent = nullptr);

    // Searches unless a result is known and recheck is false; blocks while it runs "deno --version".
    bool isDenoInstalled(bool recheck);
    QString denoPath() const;
    QString denoVersion() const;
    QtProcessLaunchManager::Sandbox buildSandboxSettings(bool sandboxed);

private:
    static bool isDenoInstalled(const QString& path, QString& version);

    std::atomic<int> m_state{0};
    mutable QMutex m_mutex;
    QString m_denoFolder;
    QString m_denoPath;
    QString m_denoVersion;
};
