#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractAllowedPathsBackend;
class QTimer;

// Keeps the paths that sandboxed processes may use granted while any live
// process object needs them, and revokes a path only a while after its last
// user went, so that the next start of the same tool reuses the grant.
class QtLinuxAppContainerProcessAllowedPathsMgr : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds; injectable so that the revocation delay can be driven.
    using Clock = std::function<qint64()>;

    static constexpr int kCleanupIntervalMs = 30050;
    static constexpr qint64 kRevokeAfterMs = 30000;

    explicit QtLinuxAppContainerProcessAllowedPathsMgr(QSharedPointer<AbstractAllowedPathsBackend> backend,
                                                       QObject* parent = nullptr, Clock clock = {});
    ~QtLinuxAppContainerProcessAllowedPathsMgr() override;

    bool registerProcessObject(QObject* process, const QString& path, quint32 accessMask);

    QSharedPointer<AbstractAllowedPathsBackend> backend() const { return m_backend; }

public slots:
    void unregisterProcessObject(QObject* p);
    void cleanupCache();

private:
    struct PendingRevocation
    {
        qint64 since = 0;
        quint32 accessMask = 0;
    };

    void startCleanupTimer();

    QSharedPointer<AbstractAllowedPathsBackend> m_backend;
    Clock m_clock;
    QMutex m_mutex;
    QTimer* m_cleanupTimer;
    QMultiMap<QObject*, QString> m_processPaths;
    QMap<QString, quint32> m_grantedAccess;
    QMap<QString, int> m_pathUsers;
    QMap<QString, PendingRevocation> m_pendingRevocations;
};
