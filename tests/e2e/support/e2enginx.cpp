/*
 * Runs nginx on a loopback port with a configuration put together from what a test added. The add
 * functions collect directives by location, and config() turns them into blocks when start()
 * writes nginx.conf, so they must be called before start(). When gzip or openssl fails on the way,
 * the error is kept in m_process and start() refuses to run. The port is chosen in start(), so
 * url() is of use only after it.
 */
#include "e2enginx.h"

#include "e2erequiredtools.h"
#include "e2euser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// A value between single quotes in nginx's configuration.
QByteArray nginxQuoted(const QByteArray& text)
{
    // Backslashes go first; otherwise those added before quotes would be doubled in turn. The text
    // it's becomes 'it\'s'.
    QByteArray quoted = text;
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + quoted + '\'';
}

QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input, bool* ok)
{
    // `ok` turns false when the program cannot start, needs more than 20 seconds, crashes or exits
    // with another code than 0. Closing the write channel gives the tool its end of input, without
    // which it would wait for more.
    QProcess p;
    p.start(program, arguments);
    p.write(input);
    p.closeWriteChannel();
    *ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

} // namespace

QString E2eNginx::missing()
{
    return e2eMissingTools({QStringLiteral("nginx"), QStringLiteral("openssl"), QStringLiteral("gzip")});
}

E2eNginx::E2eNginx(QString root) : m_root(QDir(root).absolutePath()) {}

void E2eNginx::addToLocation(const QByteArray& match, const QByteArray& directives)
{
    // nginx rejects a configuration with the same location twice, so directives for a known match
    // join its block. This is how one prefix can be both throttled and behind a login.
    for (auto& [m, d] : m_locations) {
        if (m == match) {
            d += directives;
            return;
        }
    }
    m_locations.append({match, directives});
}

QByteArray E2eNginx::addRedirectChain(const QByteArray& target, int hops)
{
    // Two hops to "/file.bin" in the first chain give /redirect1/1, which leads to /redirect1/2,
    // which leads to /file.bin; the first of these is returned. The counter keeps the paths of
    // several chains apart.
    const QByteArray chain = "/redirect" + QByteArray::number(++m_chains) + '/';
    for (int hop = 1; hop <= hops; ++hop) {
        const QByteArray next = hop == hops ? target : chain + QByteArray::number(hop + 1);
        addToLocation("= " + chain + QByteArray::number(hop), "return 302 " + nginxQuoted(next) + ";\n");
    }
    return chain + '1';
}

void E2eNginx::addAttachment(const QByteArray& path, const QString& file, const QString& fileName)
{
    const QByteArray disposition = "attachment; filename=\"" + fileName.toUtf8() + '"';
    // With "always" the header goes out with error replies as well.
    addToLocation("= " + path, "alias " + nginxQuoted(QFile::encodeName(m_root + QLatin1Char('/') + file)) + ";\n"
                                   "add_header Content-Disposition " + nginxQuoted(disposition) + " always;\n");
}

void E2eNginx::addGzipped(const QByteArray& path, const QString& file)
{
    // gzip_static serves the ".gz" beside the file, and "always" even to a
    // client that did not ask for gzip.
    const QString source = m_root + QLatin1Char('/') + file;
    bool ok = false;
    QFile in(source);
    const QByteArray packed = runTool(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-n"), QStringLiteral("-c")},
                                      in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray(), &ok);
    QFile out(m_process.filePath(QStringLiteral("gzipped/") + file + QStringLiteral(".gz")));
    // `file` may name a subfolder, which must exist under "gzipped" before the file can be opened.
    QDir().mkpath(QFileInfo(out).path());
    if (!ok || !out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size())
        m_process.setErrorString(QStringLiteral("gzip of %1 failed").arg(source));
    out.close();
    // The ".gz" outside the served root: the root's listing stays the test's own.
    addToLocation("= " + path, "alias " + nginxQuoted(QFile::encodeName(m_process.filePath(QStringLiteral("gzipped/") + file)))
                                   + ";\ngzip_static always;\ngunzip off;\n");
}

void E2eNginx::addBasicAuth(const QByteArray& prefix, const QByteArray& user, const QByteArray& password)
{
    bool ok = false;
    // The password goes through standard input, so it does not show among the program's arguments.
    const QByteArray hash = runTool(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-apr1"),
                                                                QStringLiteral("-stdin")},
                                    password + '\n', &ok)
                                .trimmed();
    // Each login gets a file of its own, "htpasswd-1", "htpasswd-2" and so on, so prefixes do not
    // share their users.
    const QString file = QStringLiteral("htpasswd-%1").arg(++m_logins);
    if (!ok || hash.isEmpty() || !m_process.writeFile(file, user + ':' + hash + '\n'))
        m_process.setErrorString(QStringLiteral("openssl passwd failed"));
    // An exact "= " location wins over this prefix and does not take over its directives: an
    // attachment added under the prefix is served without a login.
    addToLocation("^~ " + prefix, "auth_basic 'e2e';\nauth_basic_user_file "
                                      + nginxQuoted(QFile::encodeName(m_process.filePath(file))) + ";\n");
}

void E2eNginx::addThrottled(const QByteArray& prefix, qint64 bytesPerSecond)
{
    // nginx applies the limit to each request by itself, so two parallel requests together get
    // twice the rate.
    addToLocation("^~ " + prefix, "limit_rate " + QByteArray::number(bytesPerSecond) + ";\n");
}

// Writes m_port into the text, so start() must have set it first.
QByteArray E2eNginx::config() const
{
    const auto in = [this](const char* name) { return nginxQuoted(QFile::encodeName(m_process.filePath(QLatin1String(name)))); };
    QByteArray c;
    // One process: nothing of it outlives the test.
    c += "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + in("nginx.pid") + ";\n";
    c += "error_log " + in("error.log") + " info;\n";
    // As root it would read the test's files as nobody.
    if (::geteuid() == 0)
        c += "user root;\n";
    c += "events { worker_connections 256; }\nhttp {\n";
    if (QFile::exists(QStringLiteral("/etc/nginx/mime.types")))
        c += "include /etc/nginx/mime.types;\n";
    c += "default_type application/octet-stream;\nsendfile on;\n";
    // A request for the first 100 bytes without a login is logged as "GET /file.bin 206 100
    // range=bytes=0-99 user=-"; nginx writes "-" for a value that is not there.
    c += "log_format e2e '$request_method $request_uri $status $body_bytes_sent range=$http_range user=$remote_user';\n";
    c += "access_log " + in("access.log") + " e2e;\n";
    // Keeps nginx's temporary folders in the test's own folder instead of the places built into
    // nginx, which may not be writable.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += QByteArray(temp) + "_temp_path " + in((QByteArray("temp/") + temp).constData()) + ";\n";
    c += "server {\nlisten 127.0.0.1:" + QByteArray::number(m_port) + ";\nserver_name e2e;\n";
    c += "root " + nginxQuoted(QFile::encodeName(m_root)) + ";\n";
    for (const auto& [match, directives] : m_locations)
        c += "location " + match + " {\n" + directives + "}\n";
    c += "}\n}\n";
    return c;
}

bool E2eNginx::start()
{
    if (!m_process.errorString().isEmpty())
        return false;
    // nginx creates the folders below this one by itself, but not their parent.
    QDir().mkpath(m_process.filePath(QStringLiteral("temp")));
    // nginx takes no port 0: a free one, again when another program took it first.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The configuration names the port, so it is written again for each attempt.
        m_port = e2eClosedLoopbackPort();
        if (!m_process.writeFile(QStringLiteral("nginx.conf"), config()))
            return false;
        const QString errorLog = m_process.filePath(QStringLiteral("error.log"));
        // "-e" sends messages to this log even before the configuration is read, so that the
        // checks below find them.
        if (m_process.start(QStandardPaths::findExecutable(QStringLiteral("nginx")),
                            {QStringLiteral("-p"), m_process.folder() + QLatin1Char('/'), QStringLiteral("-c"),
                             m_process.filePath(QStringLiteral("nginx.conf")), QStringLiteral("-e"), errorLog},
                            [this] { return e2eAcceptsConnections(m_port); }))
            return true;
        // Only a taken port is worth another try; any other failure would come back with the next
        // one.
        if (!m_process.readFile(QStringLiteral("error.log")).contains("Address already in use"))
            break;
    }
    // The end of the log, at most 2000 bytes, tells the reason of the last failure.
    m_process.setErrorString(m_process.errorString() + QStringLiteral("; error.log: ")
                             + QString::fromUtf8(m_process.readFile(QStringLiteral("error.log")).right(2000)));
    return false;
}

QByteArray E2eNginx::url(const QByteArray& path) const
{
    // The path is added as it stands: it must begin with "/" and already be percent-encoded where
    // needed.
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}

QStringList E2eNginx::accessLog() const
{
    return QString::fromUtf8(m_process.readFile(QStringLiteral("access.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
