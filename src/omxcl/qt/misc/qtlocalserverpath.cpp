/*
 * Gives the names of this user's local sockets and asks the kernel about them: whether anyone
 * listens at a path, and who is at the other end of a connection. Naming is left to helpers;
 * descriptors passed in stay open and belong to the caller.
 */
#include "qt/misc/qtlocalserverpath.h"

#include "qt/misc/qtruntimefolder.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

QString QtLocalServerPath::userScopedName(const QString& fixedId)
{
    return nameWithUserSid(fixedId);
}

QString QtLocalServerPath::runtimeDir()
{
    return QtRuntimeFolder::path();
}

QString QtLocalServerPath::resolve(const QString& name)
{
    return QtRuntimeFolder::resolve(name);
}

bool QtLocalServerPath::isServerAlive(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr {};
    // Leaves room for the final zero, which the zeroed addr supplies: with the 108 bytes of Linux
    // a path of 107 fits and one of 108 is refused.
    if (native.size() >= int(sizeof(addr.sun_path)))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // Non-blocking: a live server with a full backlog must not hang us; it counts as alive.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    // A socket file without a listener gives ECONNREFUSED and a missing one ENOENT, so both count
    // as dead. Computed before close(), which may overwrite errno.
    const bool alive = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return alive;
}

namespace {
bool localPeerCredentials(qintptr descriptor, ucred& cred)
{
    socklen_t len = sizeof(cred);
    // The kernel recorded these credentials when the connection was made; the length check rejects
    // a partly filled structure.
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           len == sizeof(cred);
}
} // namespace

qint64 QtLocalServerPath::peerUid(qintptr descriptor)
{
    ucred cred {};
    // 0 is a valid answer (root), so callers must test for -1.
    return localPeerCredentials(descriptor, cred) ? qint64(cred.uid) : -1;
}

qint64 QtLocalServerPath::peerPid(qintptr descriptor)
{
    ucred cred {};
    // Linux reports pid 0 for a peer outside the reader's PID namespace, which becomes -1 here.
    return localPeerCredentials(descriptor, cred) && cred.pid > 0 ? qint64(cred.pid) : -1;
}
