#pragma once

#include <QString>
#include <sys/types.h>

// Local server names of this user: sockets live in the user's runtime folder
// (mode 0700), so other users cannot reach or replace them.
class QtLocalServerPath
{
public:
    QtLocalServerPath() = delete;

    // The name of one of our servers for the current user: a fixed id joined with the uid.
    static QString userScopedName(const QString& fixedId);
    // A relative name resolved into the runtime folder; absolute paths stay.
    static QString resolve(const QString& name);
    static QString runtimeDir();

    // true when a process still accepts connections on the socket file.
    static bool isServerAlive(const QString& path);
    // The uid of the process at the other end of a connected local socket, -1 if unknown.
    static qint64 peerUid(qintptr descriptor);
    // The pid of that process when it connected, -1 if unknown.
    static qint64 peerPid(qintptr descriptor);
};
