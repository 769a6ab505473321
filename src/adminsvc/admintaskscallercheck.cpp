/*
 * Admits a peer by reading the executable behind its process id from /proc, comparing it with the
 * client's canonical path and then checking that file's signature.
 */
#include "admintaskscallercheck.h"

#include <QFile>
#include <QFileInfo>

#include "qt/misc/qtlocalserverpath.h"

#include <climits>
#include <unistd.h>

AdminTasksCallerCheck::AdminTasksCallerCheck(const QString& clientPath, SignatureCheck verifyExecutable)
    : m_clientPath(clientPath), m_verifyExecutable(std::move(verifyExecutable))
{
}

QString AdminTasksCallerCheck::peerExecutable(qintptr descriptor)
{
    const qint64 pid = QtLocalServerPath::peerPid(descriptor);
    if (pid <= 0)
        return QString();
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    // readlink cuts silently, so a result that fills the whole buffer may be incomplete and counts
    // as unknown.
    if (length <= 0 || size_t(length) >= sizeof target)
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

bool AdminTasksCallerCheck::admits(qintptr descriptor) const
{
    if (!m_verifyExecutable)
        return false;
    // Looked up at each admission: vlt may be installed or moved after the service started.
    const QString client = QFileInfo(m_clientPath).canonicalFilePath();
    // The empty test is needed: an unknown peer also reads as empty and would equal a missing
    // client.
    return !client.isEmpty() && peerExecutable(descriptor) == client && m_verifyExecutable(client);
}
