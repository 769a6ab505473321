/*
 * Keeps a mount namespace alive through a sleeping child process and starts other programs inside
 * it. The constructor waits for the child's "ready" line and keeps what was printed instead as the
 * failure text, which isReady() reports.
 */
#include "e2emountnamespace.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

E2eMountNamespace::E2eMountNamespace()
{
    m_holder.setProcessChannelMode(QProcess::MergedChannels);
    m_holder.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Private propagation keeps the new /run from spreading to the machine's own mounts. "ready"
    // comes only after the mount succeeded. unshare, sh and sleep replace one another in a single
    // process, so pid() names the one that holds the namespace.
    m_holder.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"),
                                                QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("mount -t tmpfs -o mode=0755 vlte2e /run && echo ready "
                                                               "&& exec sleep infinity")});
    const bool ready = QTest::qWaitFor(
        [&] { return m_holder.canReadLine() || m_holder.state() == QProcess::NotRunning; }, 10000);
    const QByteArray line = ready ? m_holder.readLine().trimmed() : QByteArray();
    if (line != "ready")
        m_failure = QStringLiteral("no mount namespace of one's own here: ") + QString::fromUtf8(line + m_holder.readAll());
}

E2eMountNamespace::~E2eMountNamespace()
{
    if (m_holder.state() != QProcess::NotRunning) {
        m_holder.kill();
        m_holder.waitForFinished(5000);
    }
}

bool E2eMountNamespace::isReady(QString* why) const
{
    if (why)
        *why = m_failure;
    return m_failure.isEmpty() && m_holder.state() == QProcess::Running;
}

bool E2eMountNamespace::start(QProcess& process, const QString& program, const QStringList& arguments,
                              const QString& output) const
{
    // Built before the fork, so that the child makes only plain system calls before it runs the
    // program.
    const QByteArray ns = "/proc/" + QByteArray::number(pid()) + "/ns/mnt";
    process.setChildProcessModifier([ns] {
        const int fd = ::open(ns.constData(), O_RDONLY | O_CLOEXEC);
        // Ending here keeps the program from running in the machine's own namespace.
        if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0)
            ::_exit(125);
        ::close(fd);
    });
    process.setStandardOutputFile(output);
    process.setStandardErrorFile(output, QIODevice::Append);
    process.start(program, arguments);
    return process.waitForStarted(10000);
}
