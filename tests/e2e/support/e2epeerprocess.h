#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// A program the project did not write (a server, a peer), run for a test on
// loopback: its configuration, data and logs in a folder of its own, its
// output in "output.txt" there. It ends with its owner, and with the test
// even when the test is killed: never left running.
class E2ePeerProcess
{
public:
    E2ePeerProcess();
    ~E2ePeerProcess();
    E2ePeerProcess(const E2ePeerProcess&) = delete;
    E2ePeerProcess& operator=(const E2ePeerProcess&) = delete;

    QString folder() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    // Starts the program in the folder, then spins the event loop until
    // `ready` holds; false when the program ended or the bound passed first
    // (it is stopped then, and errorString says why).
    bool start(const QString& program, const QStringList& arguments, const std::function<bool()>& ready,
               int timeoutMs = 20000);
    // For a program given port 0 that says in its output which port it took:
    // that port (`pattern`'s first capture), or 0 when start() failed.
    quint16 startOnSaidPort(const QString& program, const QStringList& arguments, const QRegularExpression& pattern);
    bool isRunning() const;
    qint64 pid() const;
    // Standard output and error so far.
    QByteArray output() const { return readFile(QStringLiteral("output.txt")); }
    QString errorString() const { return m_error; }
    void setErrorString(const QString& error) { m_error = error; }

    // SIGTERM, then SIGKILL when it does not end at once.
    void stop();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_program;
    QString m_error;
};

// Something listens on that loopback port.
bool e2eAcceptsConnections(quint16 port);
