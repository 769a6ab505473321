/*
 * Answers process questions from the proc tree, a named mutex and process descriptors. A listing
 * collects the numeric folders, sorts them and reads each one's stat, exe and cmdline; processes
 * may end between these reads, so only a missing or unusable stat drops an entry. Waiting is a
 * sequence: openForWaiting gives a handle, waitForExit may use it, and closeHandle must release
 * it.
 */
#include "linuxbridgeprocesses.h"

#include "data/qt/systemwide/omxlinuxnamedmutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// /proc files report size 0: read them to the end.
QByteArray readProcFile(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return *ok ? file.readAll() : QByteArray();
}

QString readLink(const QString& path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t size = readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    // readlink neither ends the text with a zero nor reports a cut, so a completely filled buffer
    // is treated as too long.
    if (size <= 0 || size >= buffer.size())
        return {};
    QString target = QFile::decodeName(buffer.left(size));
    // A running program whose file was removed is still that program.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return target;
}
} // namespace

LinuxBridgeProcesses::LinuxBridgeProcesses(const QString& procRoot) : m_procRoot(procRoot) {}

// The name is taken from the first "(" to the last ")", because it may hold parentheses itself.
// From "12 (a) b) S 7" come the name "a) b" and the fields "S" and "7", so the parent is 7. The
// outputs are written only when everything could be read.
bool LinuxBridgeProcesses::parseStat(const QByteArray& stat, quint32* parentPid, QString* name)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return false;
    bool ok = false;
    const uint parent = fields.at(1).toUInt(&ok);
    if (!ok)
        return false;
    *parentPid = parent;
    *name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    return true;
}

QList<AbstractBridgeProcesses::RawProcess> LinuxBridgeProcesses::processes() const
{
    QList<quint32> ids;
    // Names that are no number, such as "self", are skipped.
    for (const QString& entry : QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const uint pid = entry.toUInt(&ok);
        if (ok && pid > 0)
            ids << pid;
    }
    // The folder listing is ordered as text, with "10" before "9"; the interface promises
    // ascending ids.
    std::sort(ids.begin(), ids.end());

    QList<RawProcess> result;
    for (const quint32 pid : ids) {
        const QString base = m_procRoot + QLatin1Char('/') + QString::number(pid);
        bool ok = false;
        const QByteArray stat = readProcFile(base + QStringLiteral("/stat"), &ok);
        RawProcess process;
        process.pid = pid;
        QString shortName;
        // A process that ended meanwhile is left out.
        if (!ok || !parseStat(stat, &process.parentPid, &shortName))
            continue;
        // The link may be unreadable, for example for another user's process; the short name from
        // stat then serves as file name.
        process.executable = readLink(base + QStringLiteral("/exe"));
        process.fileName = process.executable.isEmpty() ? shortName : QFileInfo(process.executable).fileName();
        // A failed read leaves the arguments empty but keeps the process in the list.
        process.arguments = readProcFile(base + QStringLiteral("/cmdline"), &ok);
        result << process;
    }
    return result;
}

quint32 LinuxBridgeProcesses::ownPid() const
{
    return static_cast<quint32>(getpid());
}

QString LinuxBridgeProcesses::ownExecutable() const
{
    return readLink(m_procRoot + QStringLiteral("/self/exe"));
}

bool LinuxBridgeProcesses::isMutexHeld(const QString& name) const
{
    return omxLinuxNamedMutex::isHeldByAnyone(name);
}

int LinuxBridgeProcesses::openForWaiting(quint32 pid)
{
    // The descriptor stays bound to this process even if its id is reused later. A failed call
    // returns -1, which the two methods below accept.
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

void LinuxBridgeProcesses::waitForExit(int handle, int timeoutMs)
{
    if (handle < 0)
        return;
    pollfd item{handle, POLLIN, 0};
    // The descriptor becomes readable when the process ends. A signal only restarts the poll and
    // does not pass for an exit.
    while (poll(&item, 1, timeoutMs) < 0 && errno == EINTR) {
    }
}

void LinuxBridgeProcesses::closeHandle(int handle)
{
    if (handle >= 0)
        close(handle);
}
