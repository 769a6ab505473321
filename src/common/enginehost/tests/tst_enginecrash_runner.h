#pragma once

// One run of the engineget program, driven by the marker lines it prints:
// the test waits for a marker, never for a time, and kills with SIGKILL.

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <functional>

class EngineGetProcess
{
public:
    using Match = std::function<bool(const QByteArrayList& words)>;

    EngineGetProcess(const QString& home, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("VLT_BIN_DIR") + "/engineget", arguments);
    }
    ~EngineGetProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The next marker (after the ones already read) that matches; false when
    // the program ended or the time ran out first. The event loop runs while
    // it waits: the loopback server lives in this thread.
    bool waitFor(const Match& match, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_lines.append(line);
                if (match(line.split(' ')))
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    bool waitForMarker(const QByteArray& name, int timeoutMs = 30000)
    {
        return waitFor([&](const QByteArrayList& words) { return words.value(0) == name; }, timeoutMs);
    }

    // SIGKILL: nothing of the program gets to clean up.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed());
    }
    // Reads to the end; true when the program printed "done" and exited with 0.
    bool finishes(int timeoutMs)
    {
        const bool done = waitForMarker("done", timeoutMs);
        waitFor([](const QByteArrayList&) { return false; }, timeoutMs);
        const bool ok = done && m_process.state() == QProcess::NotRunning
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        // The markers alone do not tell a crash from an exit code.
        if (!ok)
            qWarning("engineget: %s, %s %d", done ? "done" : "not done",
                     m_process.state() != QProcess::NotRunning        ? "still running"
                         : m_process.exitStatus() == QProcess::CrashExit ? "crashed, signal"
                                                                         : "exit code",
                     m_process.exitCode());
        return ok;
    }

    QByteArrayList lines() const { return m_lines; }

private:
    QProcess m_process;
    QByteArrayList m_lines;
};
