#pragma once

#include <QString>
#include <QtGlobal>

// The operating-system side of allowed paths: what it means for a sandbox to
// be given, and later denied, a file or folder.
class AbstractAllowedPathsBackend
{
public:
    virtual ~AbstractAllowedPathsBackend() = default;
    virtual bool grant(const QString& path, quint32 accessMask) = 0;
    virtual void revoke(const QString& path) = 0;
};
