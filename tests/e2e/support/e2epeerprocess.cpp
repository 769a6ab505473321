/*
 * Runs an outside program in a temporary folder and waits until the caller's check says it is
 * ready. start() stops an earlier run first, sends both output streams to one file, and stops the
 * program again when it does not become ready. startOnSaidPort() builds on that by searching the
 * output for a port. The folder lives as long as the object, so logs can still be read after
 * stop().
 */
#include "e2epeerprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

E2ePeerProcess::E2ePeerProcess() = default;

E2ePeerProcess::~E2ePeerProcess()
{
    stop();
}

bool E2ePeerProcess::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray E2ePeerProcess::readFile(const QString& name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool E2ePeerProcess::start(const QString& program, const QStringList& arguments, const std::function<bool()>& ready,
                           int timeoutMs)
{
    stop();
    m_error.clear();
    m_program = QFileInfo(program).fileName();
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(folder());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(filePath(QStringLiteral("output.txt")), QIODevice::Append);
    // Killed with the test: a test ended by its time-out leaves no server behind.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
        m_process.reset();
        return false;
    }
    // A program that ends also ends the wait, so a failed start does not cost the whole timeout.
    // The second isRunning() tells that case from readiness.
    const bool readied = QTest::qWaitFor([&] { return !isRunning() || ready(); }, timeoutMs) && isRunning();
    if (readied)
        return true;
    // Put together before stop(), which resets m_process and would make isRunning() false in both
    // cases.
    m_error = QStringLiteral("%1 %2 (%3); its output: %4")
                  .arg(m_program, isRunning() ? QStringLiteral("was not ready in time") : QStringLiteral("ended"),
                       arguments.join(QLatin1Char(' ')), QString::fromUtf8(output().right(2000)));
    stop();
    return false;
}

quint16 E2ePeerProcess::startOnSaidPort(const QString& program, const QStringList& arguments,
                                        const QRegularExpression& pattern)
{
    quint16 port = 0;
    const auto said = [&] {
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(output()));
        // A capture that is no number gives 0 as well, which counts as not said yet.
        port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
        return port != 0;
    };
    return start(program, arguments, said) ? port : 0;
}

bool E2ePeerProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 E2ePeerProcess::pid() const
{
    return isRunning() ? m_process->processId() : 0;
}

void E2ePeerProcess::stop()
{
    if (!m_process)
        return;
    // Takes about ten seconds at worst: five after SIGTERM, five more after SIGKILL.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool e2eAcceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}
