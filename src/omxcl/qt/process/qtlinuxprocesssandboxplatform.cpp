/*
 * Runs processes in one of two sandboxes. The contained start rewrites the process into a
 * bubblewrap call whose arguments list what is visible inside, after a cached probe has shown that
 * bubblewrap works. The restricted start keeps the program as it is and limits the child between
 * fork and exec, using no-new-privileges and, where the kernel has it, a Landlock ruleset for
 * writes. The rest names the profile folders and keeps the loopback flag in an ini file per
 * container.
 */
#include "qt/process/qtlinuxprocesssandboxplatform.h"

#include "fs/qt/qtuserfilemode.h"
#include "qt/process/qtbindlistallowedpathsbackend.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A fixed array, so that the forked child can write it without allocating.
const char kChildFailure[] = "sandbox: the child could not restrict itself\n";

#ifndef LANDLOCK_ACCESS_FS_REFER
// Kernel headers older than these rights lack the names; whether the running kernel knows them is
// decided by the ABI number.
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// The kernel refuses a ruleset that names rights it does not know, so they grow with the ABI: 1
// gives the base set, 2 adds REFER, 3 adds TRUNCATE as well. Reading and executing are not listed
// and so stay unrestricted.
quint64 landlockWriteRights(int abi)
{
    quint64 rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

bool addLandlockRule(int rulesetFd, const QString& path, quint64 rights)
{
    // O_PATH gives a descriptor that merely names the place, without opening it for reading or
    // writing. The rule keeps its own reference, so the descriptor can be closed afterwards.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    landlock_path_beneath_attr attr{};
    attr.allowed_access = rights;
    attr.parent_fd = fd;
    const long rc = syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &attr, 0);
    ::close(fd);
    return rc == 0;
}

// A ruleset that allows writes only below folder (and to /dev/null); -1 when
// the kernel has no Landlock or the ruleset cannot be built.
int buildLandlockRuleset(const QString& folder)
{
    const int abi = QtLinuxProcessSandboxPlatform::landlockAbi();
    if (abi <= 0)
        return -1;
    const quint64 rights = landlockWriteRights(abi);
    landlock_ruleset_attr attr{};
    // Each handled right is denied everywhere unless a rule added below allows it.
    attr.handled_access_fs = rights;
    const int fd = int(syscall(SYS_landlock_create_ruleset, &attr, sizeof(attr), 0));
    if (fd < 0)
        return -1;
    // /dev/null is not a directory, and the kernel rejects a rule that gives directory rights to a
    // file, so it gets the file rights alone.
    quint64 fileRights = LANDLOCK_ACCESS_FS_WRITE_FILE;
    if (abi >= 3)
        fileRights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (!addLandlockRule(fd, folder, rights) || !addLandlockRule(fd, QStringLiteral("/dev/null"), fileRights)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isInside(const QString& path, const QString& folder)
{
    // The slash keeps siblings apart: /data/ab is not inside /data/a, because it is compared with
    // /data/a/. The comparison is on text, so links and dots are not resolved.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

QtLinuxProcessSandboxPlatform::QtLinuxProcessSandboxPlatform()
    : m_binds(QSharedPointer<QtBindListAllowedPathsBackend>::create())
{
}

QtLinuxProcessSandboxPlatform::~QtLinuxProcessSandboxPlatform() = default;

QString QtLinuxProcessSandboxPlatform::usableBubblewrap()
{
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (bwrap.isEmpty())
        return {};

    // Machines that refuse user namespaces have bwrap yet cannot run it; ask once per binary.
    static QMutex mutex;
    static QHash<QString, bool> usable;
    // Held during the probe as well, so that a second thread waits for the answer instead of
    // probing again.
    QMutexLocker lock(&mutex);
    const auto known = usable.constFind(bwrap);
    if (known != usable.cend())
        return known.value() ? bwrap : QString();

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(bwrap, {QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"), QStringLiteral("--ro-bind"),
                        QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("--"), QStringLiteral("true")},
                QIODevice::ReadOnly);
    // Waits at most 10 seconds. A probe that does not start, hangs or exits with an error counts
    // as unusable, and that answer stays for the life of the process.
    const bool ok = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    if (!ok)
        OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: bubblewrap cannot run here: "
                        << QString::fromLocal8Bit(probe.readAll()).trimmed();
    usable.insert(bwrap, ok);
    return ok ? bwrap : QString();
}

bool QtLinuxProcessSandboxPlatform::containerAvailable()
{
    return !usableBubblewrap().isEmpty();
}

QString QtLinuxProcessSandboxPlatform::containerProfileFolder(const QString& containerName)
{
    // The folder is only named here, not created; an empty result means that no cache location is
    // known.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QLatin1Char('/') + containerName;
}

QString QtLinuxProcessSandboxPlatform::restrictedProfileFolder(const QString& baseName)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QLatin1Char('/') + baseName + QStringLiteral("/Restricted");
}

QSharedPointer<AbstractAllowedPathsBackend> QtLinuxProcessSandboxPlatform::allowedPathsBackend()
{
    return m_binds;
}

QString QtLinuxProcessSandboxPlatform::loopbackStorePath(const QString& containerName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + containerName
        + QStringLiteral("/sandbox.ini");
}

bool QtLinuxProcessSandboxPlatform::isLoopbackExempt(const QString& containerName) const
{
    QSettings store(loopbackStorePath(containerName), QSettings::IniFormat);
    // A store that does not exist yet reads as not exempt.
    return store.value(QStringLiteral("loopbackExempt"), false).toBool();
}

bool QtLinuxProcessSandboxPlatform::setLoopbackExempt(const QString& containerName, bool exempt)
{
    QSettings store(loopbackStorePath(containerName), QSettings::IniFormat);
    store.setValue(QStringLiteral("loopbackExempt"), exempt);
    // Writes to disk now, so that the status below covers the write and not just the change in
    // memory.
    store.sync();
    return store.status() == QSettings::NoError;
}

// bubblewrap carries out its mount options in the order given and a later one covers an earlier
// one, so the order of these blocks matters.
QStringList QtLinuxProcessSandboxPlatform::bubblewrapArguments(const ContainedStart& start, const QString& workingDir,
                                                               const QString& program, const QStringList& arguments)
{
    // This cuts off the network too; --share-net, placed after it, gives it back.
    QStringList a{QStringLiteral("--unshare-all")};
    if (start.shareNetwork)
        a << QStringLiteral("--share-net");
    a << QStringLiteral("--die-with-parent") << QStringLiteral("--new-session");

    // The system itself is readable, as it is to any unprivileged program.
    a << QStringLiteral("--ro-bind") << QStringLiteral("/usr") << QStringLiteral("/usr");
    // Where /bin is a link into /usr, the link is recreated inside; a real folder is bound. Names
    // this system lacks are left out, since binding a missing source makes bubblewrap fail.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib64", "/lib32", "/libx32"}) {
        const QFileInfo fi(QString::fromLatin1(top));
        if (fi.isSymLink())
            a << QStringLiteral("--symlink") << fi.symLinkTarget() << fi.filePath();
        else if (fi.isDir())
            a << QStringLiteral("--ro-bind") << fi.filePath() << fi.filePath();
    }
    a << QStringLiteral("--ro-bind") << QStringLiteral("/etc") << QStringLiteral("/etc");
    // The try form passes over a missing source. On systemd machines /etc/resolv.conf may link
    // into this folder, and name lookup inside needs the target.
    a << QStringLiteral("--ro-bind-try") << QStringLiteral("/run/systemd/resolve") << QStringLiteral("/run/systemd/resolve");
    a << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev");
    // The empty /tmp has to come before the caller's binds, or it would hide a bind that lies
    // below it.
    a << QStringLiteral("--tmpfs") << QStringLiteral("/tmp");

    // Holds the read-only binds too: it lists what the caller made visible and serves just for the
    // working directory check below.
    QStringList writable;
    if (!start.profileFolder.isEmpty()) {
        a << QStringLiteral("--bind") << start.profileFolder << start.profileFolder;
        writable << start.profileFolder;
    }
    // Parents before children, so that a nested bind is not hidden by its parent's.
    QList<Bind> binds = start.binds;
    // A parent's path is shorter than any path below it, so sorting by length is enough: /data (5)
    // comes before /data/out (9).
    std::stable_sort(binds.begin(), binds.end(), [](const Bind& x, const Bind& y) { return x.path.size() < y.path.size(); });
    for (const Bind& b : binds) {
        const bool write = b.accessMask & QtProcessSandboxManager::AllowedPath::kWrite;
        a << (write ? QStringLiteral("--bind") : QStringLiteral("--ro-bind")) << b.path << b.path;
        writable << b.path;
    }

    // A folder that is not visible inside cannot be changed to, so --chdir is passed only for a
    // working directory within the profile folder or a bind.
    bool workDirVisible = false;
    for (const QString& folder : writable)
        workDirVisible = workDirVisible || (!workingDir.isEmpty() && isInside(workingDir, folder));
    if (workDirVisible)
        a << QStringLiteral("--chdir") << workingDir;

    // The double dash ends bubblewrap's own options, so the program's arguments are not taken for
    // them.
    a << QStringLiteral("--") << program << arguments;
    return a;
}

bool QtLinuxProcessSandboxPlatform::startContained(QProcess* process, const ContainedStart& start,
                                                   QIODevice::OpenMode mode)
{
    const QString bwrap = usableBubblewrap();
    if (bwrap.isEmpty())
        return false;

    // Inside the container the program is found by its absolute path.
    QString program = process->program();
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    else
        program = QFileInfo(program).absoluteFilePath();
    // The checks that return false come before the process is changed, so the caller can still
    // start it another way.
    if (program.isEmpty())
        return false;

    // An empty working directory means the caller's current one, as in a plain QProcess start.
    QString workingDir = process->workingDirectory();
    if (workingDir.isEmpty())
        workingDir = QDir::currentPath();
    const QStringList args = bubblewrapArguments(start, workingDir, program, process->arguments());
    // From here on the process object names bwrap as its program; the original program and
    // arguments are inside args.
    process->setProgram(bwrap);
    process->setArguments(args);
    process->start(mode);
    // True means that the start was requested; a failure to start shows up through the process
    // object itself.
    return true;
}

int QtLinuxProcessSandboxPlatform::landlockAbi()
{
    // With this flag and no attributes the call creates nothing and returns the ABI number. A
    // kernel without Landlock, or with it switched off, returns an error, which becomes 0.
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

bool QtLinuxProcessSandboxPlatform::startRestricted(QProcess* process, const QString& writableFolder,
                                                    QIODevice::OpenMode mode)
{
    // Only asks whether the kernel knows the setting; the calling process itself is not changed.
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) < 0)
        return false;
    // The folder must exist before the ruleset is built, since its rule needs an open descriptor
    // of it.
    QDir().mkpath(writableFolder);
    const int rulesetFd = buildLandlockRuleset(writableFolder);
    if (rulesetFd < 0)
        OMX_LOG_DEFAULT << "[QtProcessSandboxManager]: no Landlock here, the restricted sandbox only sets no-new-privileges";

    // Runs between fork and exec: only async-signal-safe calls. A child that
    // cannot restrict itself must not go on to run the program unrestricted.
    // It replaces the launcher's modifier, so it gives the user's umask too:
    // what a plug-in writes is the user's download.
    const mode_t mask = QtUserFileMode::userUmask();
    process->setChildProcessModifier([rulesetFd, mask] {
        ::umask(mask);
        // no-new-privileges comes first because the kernel requires it before an unprivileged
        // process may apply a ruleset. With rulesetFd at -1 the second step is skipped.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || (rulesetFd >= 0 && syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0)) {
            [[maybe_unused]] auto n = ::write(STDERR_FILENO, kChildFailure, sizeof(kChildFailure) - 1);
            // _exit leaves without running the exit handlers and buffers copied from the parent.
            _exit(127);
        }
    });
    process->start(mode);
    // The fork is done; the descriptor is not needed any more and the modifier
    // must not stay behind for a later start of the same object.
    process->setChildProcessModifier({});
    // Closing the parent's descriptor does not lift the limits, which the child already carries.
    if (rulesetFd >= 0)
        ::close(rulesetFd);
    return true;
}
