#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "e2epeerprocess.h"

// nginx serving a folder at "/" on a loopback port (`nginx -p -c -e`,
// `daemon off`), with the locations a test adds before start(): a redirect
// chain, a Content-Disposition name, gzip-encoded answers, Basic
// authentication, a throttled rate. Ranges as nginx gives them.
class E2eNginx
{
public:
    // Empty when nginx and the tools its set-up uses are there.
    static QString missing();

    explicit E2eNginx(QString root);

    // `hops` answers of 302, each to the next, the last to `target`; returns
    // the first one's path.
    QByteArray addRedirectChain(const QByteArray& target, int hops);
    // `path` answers the root's `file` with Content-Disposition: attachment;
    // filename="<fileName>" (no '"' or '$' in it).
    void addAttachment(const QByteArray& path, const QString& file, const QString& fileName);
    // `path` answers the root's `file` gzip-encoded, whatever the client asked for.
    void addGzipped(const QByteArray& path, const QString& file);
    // Everything under `prefix` asks for this login.
    void addBasicAuth(const QByteArray& prefix, const QByteArray& user, const QByteArray& password);
    // Everything under `prefix` is sent at this rate.
    void addThrottled(const QByteArray& prefix, qint64 bytesPerSecond);

    bool start();
    void stop() { m_process.stop(); }
    QString errorString() const { return m_process.errorString(); }
    quint16 port() const { return m_port; }
    QByteArray url(const QByteArray& path) const;
    // One line a request, as "GET /raw/uri 200 <bytes sent> range=<Range> user=<login>".
    QStringList accessLog() const;

private:
    // Directives of the location `match` ("= /x", "^~ /prefix/"), added to
    // those it has already.
    void addToLocation(const QByteArray& match, const QByteArray& directives);
    QByteArray config() const;

    QString m_root;
    QList<QPair<QByteArray, QByteArray>> m_locations;
    int m_chains = 0;
    int m_logins = 0;
    quint16 m_port = 0;
    E2ePeerProcess m_process;
};
