#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class QTemporaryDir;

// Debian's pyftpdlib, started on a random loopback port over a folder, with its
// own log of every command it was sent and every file it sent. Stopped with the
// object.
class PyftpdlibServer
{
public:
    struct Options
    {
        QString root;
        // Logins allowed to read the folder.
        QList<QPair<QString, QString>> users;
        bool anonymous = false;
        // Bytes per second of each data connection; 0: no limit.
        qint64 writeLimit = 0;
        // REST is refused: the server cannot resume.
        bool refuseRest = false;
        // 0: any free port; another server's port to stand in for it.
        quint16 port = 0;
    };
    // A file the server sent, whole or cut short.
    struct Sent
    {
        QString path;
        bool completed = false;
        qint64 bytes = 0;
    };

    explicit PyftpdlibServer(const Options& options);
    ~PyftpdlibServer();
    PyftpdlibServer(const PyftpdlibServer&) = delete;
    PyftpdlibServer& operator=(const PyftpdlibServer&) = delete;

    // Why no server can start here; empty where Debian's python3 has pyftpdlib.
    static QString missingReason();
    // The interpreter that has pyftpdlib.
    static QString python();

    bool isRunning() const;
    quint16 port() const { return m_port; }
    // ftp://user:password@127.0.0.1:port/path; no login part for an empty user.
    QByteArray url(const QByteArray& path, const QString& user = {}, const QString& password = {}) const;
    // Whatever the server wrote, start-up errors included.
    QString logText() const;
    // The commands clients sent, in order, as "REST 123", "RETR f.bin" (passwords masked).
    QStringList commands() const;
    QList<Sent> sent() const;
    // Ends the server at once, as a crash would; its log stays.
    void kill();

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_logDir;
    QString m_logPath;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};
