#include "e2edesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Starts the program as the leader of a new process group; its first output
// line, once it has one, is returned (both programs say there where they listen).
QString desktopStartLeader(QProcess& process, const QString& program, const QStringList& arguments)
{
    // Its own group, and gone with the test even when the test is killed.
    process.setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 20000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    return out.contains('\n') ? QString::fromLatin1(out.left(out.indexOf('\n')).trimmed()) : QString();
}

void desktopEndGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(pid), SIGTERM);
    if (!process.waitForFinished(5000)) {
        ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished(5000);
    }
}

} // namespace

E2eDesktop::E2eDesktop()
{
    const QString number =
        desktopStartLeader(m_x, QStringLiteral("Xvfb"),
                    {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24", "-noreset"});
    if (!number.isEmpty())
        m_display = QLatin1Char(':') + number;
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_bus.setProcessEnvironment(env);
    m_busAddress =
        desktopStartLeader(m_bus, QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
}

E2eDesktop::~E2eDesktop()
{
    desktopEndGroup(m_bus);
    desktopEndGroup(m_x);
}

bool E2eDesktop::screenshot(const QString& path) const
{
    QProcess import;
    import.start(QStringLiteral("import"), {"-display", m_display, "-window", "root", path});
    return import.waitForFinished(30000) && import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0;
}

bool E2eDesktop::click(const QPoint& point) const
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    xdotool.setProcessEnvironment(env);
    // No "--sync": it waits for a motion, and there is none when the pointer is
    // there already. The pointer rests a moment, as a hand's does, before it clicks.
    const QString x = QString::number(point.x());
    const QString y = QString::number(point.y());
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), x, QString::number(point.y() + 1), QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("mousemove"), x, y, QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}
