#pragma once

#include "qt/process/abstractallowedpathsbackend.h"

#include <QMap>
#include <QMutex>

// The paths bubblewrap binds into a sandbox, with their rights. A path that
// does not exist cannot be bound, so its grant fails.
class QtBindListAllowedPathsBackend : public AbstractAllowedPathsBackend
{
public:
    bool grant(const QString& path, quint32 accessMask) override;
    void revoke(const QString& path) override;

    // 0 when the path is not granted.
    quint32 accessMask(const QString& path) const;

private:
    mutable QMutex m_mutex;
    QMap<QString, quint32> m_binds;
};
