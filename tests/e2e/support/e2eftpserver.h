#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "e2epeerprocess.h"

// pyftpdlib serving a folder on a loopback port, with the logins a test adds
// before start() (read-only), anonymous access when asked, and a throttled
// rate when asked. Its log holds each command and reply ("<- REST 123",
// "-> 350 ...").
class E2eFtpServer
{
public:
    static QString missing();

    explicit E2eFtpServer(QString root);

    void addUser(const QString& user, const QString& password);
    void allowAnonymous() { m_anonymous = true; }
    // Bytes a second a transfer is sent at; 0 (the default) for no limit.
    void setRate(qint64 bytesPerSecond) { m_rate = bytesPerSecond; }

    bool start();
    void stop() { m_process.stop(); }
    QString errorString() const { return m_process.errorString(); }
    quint16 port() const { return m_port; }
    // "ftp://127.0.0.1:<port><path>", with the login when one is given.
    QByteArray url(const QByteArray& path, const QString& user = {}, const QString& password = {}) const;
    QStringList log() const;
    // The commands it was sent, as "RETR /file.bin" (passwords left out).
    QStringList commands() const;

private:
    QString m_root;
    QList<QPair<QString, QString>> m_users;
    bool m_anonymous = false;
    qint64 m_rate = 0;
    quint16 m_port = 0;
    E2ePeerProcess m_process;
};
