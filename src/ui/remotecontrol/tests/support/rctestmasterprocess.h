/*
 * Runs the test master as a child process and learns its ports from the line it prints. start()
 * returns only when the master listens, so `port` and `relayPort` are valid after it returned true
 * and are 0 before the first success.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "rctestpki.h"

// The test master server in a process of its own, on random loopback ports,
// certified as "Veltrane Remote Control Master Server" by the test authority.
class RcTestMasterProcess
{
public:
    ~RcTestMasterProcess() { stop(); }

    // The program beside the test programs.
    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("rc_testmaster"));
    }

    // After false the process may still be running; stop() or the destructor ends it.
    bool start(const RcTestPki& pki, const QStringList& switches = {}, const QString& masterBase = "master",
               const QString& caBase = "ca")
    {
        // The master logs to the error channel, which goes straight to the test's output and
        // leaves standard output for the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program(), QStringList{"--ca-cert", pki.certPath(caBase), "--ca-key", pki.keyPath(caBase), "--cert",
                                               pki.certPath(masterBase), "--key", pki.keyPath(masterBase)}
                                       + switches);
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray out;
        // A pipe may deliver the line in pieces, so they are gathered up to the line break. The
        // ten seconds count for each piece.
        while (!out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        // "PORT 40001 RELAY 40002" gives port 40001 and relayPort 40002.
        const auto match = QRegularExpression(QStringLiteral("PORT (\\d+) RELAY (\\d+)")).match(QString::fromLatin1(out));
        if (!match.hasMatch())
            return false;
        port = quint16(match.captured(1).toUInt());
        relayPort = quint16(match.captured(2).toUInt());
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    const QProcess& process() const { return m_process; }

    quint16 port = 0;
    quint16 relayPort = 0;

private:
    QProcess m_process;
};
