/*
 * Starts a program through two forks and hands back the error when the exec fails. The identity,
 * argument list and environment are all built in the calling process, because the forked child may
 * not allocate memory. The first child detaches, changes to the invoking user when run as root,
 * and forks the grandchild that becomes the program. A pipe that closes on exec carries an errno
 * back, so an empty pipe and a zero exit status together mean success.
 */
#include "qt/process/launchunelevated.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// The uid a raised-rights run came from; false when none is known.
bool invokingUid(uid_t* uid)
{
    // SUDO_UID is tried first and wins when both are set. A value that is empty, not a number or 0
    // is passed over: SUDO_UID=0 with PKEXEC_UID=1000 gives 1000.
    for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
        const QByteArray value = qgetenv(name);
        bool ok = false;
        const uint parsed = value.toUInt(&ok);
        if (ok && !value.isEmpty() && parsed != 0) {
            *uid = static_cast<uid_t>(parsed);
            return true;
        }
    }
    return false;
}

} // namespace

bool hasUserToLaunchAs()
{
    uid_t uid = 0;
    // Without root there is nothing to give up, so the caller's own user is enough and the
    // variables are not read.
    return geteuid() != 0 || invokingUid(&uid);
}

namespace {

// With drop false the other members stay unused and the program keeps the caller's identity and
// environment.
struct UserIdentity
{
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QByteArray home;
    QList<gid_t> groups;
};

// Runs in the forked child only: async-signal-safe calls until exec.
[[noreturn]] void execChild(const QByteArray& program, char* const* argv, char* const* envp, const UserIdentity& who,
                            int reportFd)
{
    setsid();
    const int nullFd = open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
        dup2(nullFd, 0);
        dup2(nullFd, 1);
        dup2(nullFd, 2);
        if (nullFd > 2)
            close(nullFd);
    }
    // The order matters: setgroups and setgid need root's rights, and setuid gives those up for
    // good, so it comes last.
    if (who.drop) {
        if (setgroups(static_cast<size_t>(who.groups.size()), who.groups.constData()) != 0 || setgid(who.gid) != 0
            || setuid(who.uid) != 0) {
            const int e = errno;
            (void)!write(reportFd, &e, sizeof e);
            _exit(127);
        }
    }
    // The grandchild is adopted by init, so the caller never waits for it.
    const pid_t grandchild = fork();
    if (grandchild < 0) {
        const int e = errno;
        (void)!write(reportFd, &e, sizeof e);
        _exit(127);
    }
    // Exit status 0 tells the waiting caller that the second fork worked; whether the exec worked
    // comes through the pipe.
    if (grandchild > 0)
        _exit(0);
    // execve does not search PATH, so program has to be a path.
    execve(program.constData(), argv, envp);
    const int e = errno;
    (void)!write(reportFd, &e, sizeof e);
    _exit(127);
}
} // namespace

bool launchUnelevated(const QString& executable, const QStringList& arguments, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (executable.isEmpty())
        return fail(QStringLiteral("no program to start"));

    UserIdentity who;
    if (geteuid() == 0) {
        uid_t uid = 0;
        if (!invokingUid(&uid))
            return fail(QStringLiteral("running as root without SUDO_UID or PKEXEC_UID: not started"));
        const passwd* entry = getpwuid(uid);
        if (!entry)
            return fail(QStringLiteral("the invoking user %1 is unknown").arg(uid));
        // getpwuid answers in static storage that a later call may overwrite, so name and home are
        // copied here.
        who.drop = true;
        who.uid = uid;
        who.gid = entry->pw_gid;
        who.name = entry->pw_name;
        who.home = entry->pw_dir;
        // The group list is read before fork: the child only makes system calls.
        int count = 64;
        who.groups.resize(count);
        // When 64 entries are too few, getgrouplist fails and puts the needed number in count: a
        // user in 70 groups gets a list of 70 and a second call.
        if (getgrouplist(who.name.constData(), who.gid, who.groups.data(), &count) < 0) {
            who.groups.resize(count);
            if (getgrouplist(who.name.constData(), who.gid, who.groups.data(), &count) < 0)
                count = 0;
        }
        who.groups.resize(count);
        // The list is never left empty: the primary group stands in when the groups could not be
        // read.
        if (who.groups.isEmpty())
            who.groups << who.gid;
    }

    // Everything the child needs is built before fork.
    const QByteArray program = executable.toLocal8Bit();
    // argv points into these byte arrays, so storage must stay alive and unchanged until the fork.
    QList<QByteArray> storage;
    storage << program;
    for (const QString& argument : arguments)
        storage << argument.toLocal8Bit();
    QList<char*> argv;
    for (QByteArray& item : storage)
        argv << item.data();
    argv << nullptr;
    // The user's own HOME and names in place of root's.
    QList<QByteArray> environment;
    for (char** item = environ; *item; ++item) {
        const QByteArray entry(*item);
        if (who.drop && (entry.startsWith("HOME=") || entry.startsWith("USER=") || entry.startsWith("LOGNAME=")))
            continue;
        environment << entry;
    }
    if (who.drop)
        environment << "HOME=" + who.home << "USER=" + who.name << "LOGNAME=" + who.name;
    QList<char*> envp;
    for (QByteArray& item : environment)
        envp << item.data();
    envp << nullptr;

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return fail(QStringLiteral("no pipe: %1").arg(errno));
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return fail(QStringLiteral("fork failed: %1").arg(errno));
    }
    if (child == 0) {
        close(report[0]);
        execChild(program, argv.data(), envp.data(), who, report[1]);
    }
    // The caller's own write end must go before the read, or the read would never see the end of
    // the pipe.
    close(report[1]);
    int childStatus = 0;
    // Reaps the first child, which ends as soon as it has forked, so this wait does not last as
    // long as the program.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an errno arrives otherwise.
    int childErrno = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno))
        return fail(QStringLiteral("%1 could not be started: errno %2").arg(executable).arg(childErrno));
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
        return fail(QStringLiteral("%1 could not be started").arg(executable));
    return true;
}
