#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Debian's chromium, headless, with a profile folder and one unpacked
// extension. It runs in a process group of its own: its helpers and the
// native-messaging hosts it starts end with it, however the test ends.
class HeadlessChromium
{
public:
    HeadlessChromium(const QString& profileDir, const QString& extensionDir, const QProcessEnvironment& env,
                     const QString& logFile)
        : m_profileDir(profileDir), m_logFile(logFile)
    {
        m_arguments = {QStringLiteral("--headless=new"),
                       QStringLiteral("--user-data-dir=") + profileDir,
                       QStringLiteral("--load-extension=") + extensionDir,
                       QStringLiteral("--disable-extensions-except=") + extensionDir,
                       QStringLiteral("--no-first-run"),
                       QStringLiteral("--no-default-browser-check"),
                       QStringLiteral("--disable-gpu"),
                       QStringLiteral("--enable-logging=stderr"),
                       QStringLiteral("about:blank")};
        // Its sandbox refuses to run as root.
        if (::geteuid() == 0)
            m_arguments.prepend(QStringLiteral("--no-sandbox"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(logFile);
        m_process.setStandardErrorFile(logFile, QIODevice::Append);
        // Its own group; and it dies with the test, even one that CTest kills.
        m_process.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
    }
    ~HeadlessChromium() { stop(); }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // False, with the reason, when there is no chromium or it does not start.
    bool start(QString* reason)
    {
        const QString chromium = program();
        if (chromium.isEmpty()) {
            *reason = QStringLiteral("chromium is not installed");
            return false;
        }
        m_process.start(chromium, m_arguments);
        if (!m_process.waitForStarted(10000)) {
            *reason = QStringLiteral("chromium does not start: ") + m_process.errorString();
            return false;
        }
        m_group = pid_t(m_process.processId());
        return true;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }

    QString logTail(int lines = 20) const
    {
        QFile file(m_logFile);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // Its D-Bus complaints say nothing about the test.
        QStringList kept;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.contains(QLatin1String("dbus")))
                kept.append(line);
        return kept.mid(std::max<qsizetype>(0, kept.size() - lines)).join(QLatin1Char('\n'));
    }

    // Kills the whole group, then whatever left it but still names the
    // profile (the crash handler leaves the group at its start).
    void stop()
    {
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGKILL);
        m_group = 0;
        m_process.waitForFinished(10000);
        QElapsedTimer gone;
        gone.start();
        while (killLeftovers() > 0 && gone.elapsed() < 5000)
            QTest::qSleep(100);
    }

private:
    // Signals every process whose command line names the profile; the
    // count of those still there.
    int killLeftovers() const
    {
        int found = 0;
        const QByteArray profile = m_profileDir.toUtf8();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid || pid == ::getpid())
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(profile))
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // A zombie waits for its parent only.
            if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
                continue;
            ::kill(pid_t(pid), SIGKILL);
            ++found;
        }
        return found;
    }

    QString m_profileDir;
    QString m_logFile;
    QStringList m_arguments;
    QProcess m_process;
    pid_t m_group = 0;
};
