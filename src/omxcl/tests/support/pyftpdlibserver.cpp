#include "pyftpdlibserver.h"

#include "testrequiredtools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Every command at debug level, in the server's own log format.
const char* const kServerScript = R"PY(
import json, logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
o = json.loads(sys.argv[1])
log = logging.getLogger('pyftpdlib')
log.setLevel(logging.DEBUG)
h = logging.FileHandler(o['log'])
h.setFormatter(logging.Formatter('%(message)s'))
log.addHandler(h)
a = DummyAuthorizer()
for user, password in o['users']:
    a.add_user(user, password, o['root'], perm='elr')
if o['anonymous']:
    a.add_anonymous(o['root'])
class Handler(FTPHandler):
    authorizer = a
    if o['refuseRest']:
        def ftp_REST(self, line):
            self.respond('502 Command not implemented.')
if o['writeLimit'] > 0:
    class Dtp(ThrottledDTPHandler):
        write_limit = o['writeLimit']
    Handler.dtp_handler = Dtp
server = FTPServer(('127.0.0.1', o['port']), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)PY";

} // namespace

QString PyftpdlibServer::python()
{
    return testPython();
}

QString PyftpdlibServer::missingReason()
{
    return testMissingPythonModule(QStringLiteral("pyftpdlib"));
}

PyftpdlibServer::PyftpdlibServer(const Options& options)
    : m_options(options), m_logDir(std::make_unique<QTemporaryDir>()), m_process(std::make_unique<QProcess>())
{
    m_logPath = m_logDir->filePath(QStringLiteral("pyftpdlib.log"));
    QJsonArray users;
    for (const auto& u : options.users)
        users.append(QJsonArray{u.first, u.second});
    const QJsonObject o{{QStringLiteral("root"), options.root},
                        {QStringLiteral("log"), m_logPath},
                        {QStringLiteral("users"), users},
                        {QStringLiteral("anonymous"), options.anonymous},
                        {QStringLiteral("writeLimit"), double(options.writeLimit)},
                        {QStringLiteral("refuseRest"), options.refuseRest},
                        {QStringLiteral("port"), int(options.port)}};
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(python(), {QStringLiteral("-c"), QString::fromLatin1(kServerScript),
                                QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))});
    if (!m_process->waitForStarted(10000))
        return;
    QElapsedTimer clock;
    clock.start();
    // A port given back by a server just killed may take a moment to be free again.
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running && clock.elapsed() < 20000)
        m_process->waitForReadyRead(200);
    m_port = quint16(m_process->readLine().trimmed().toUInt());
}

PyftpdlibServer::~PyftpdlibServer()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

bool PyftpdlibServer::isRunning() const
{
    return m_port != 0 && m_process->state() == QProcess::Running;
}

QByteArray PyftpdlibServer::url(const QByteArray& path, const QString& user, const QString& password) const
{
    QByteArray login;
    if (!user.isEmpty()) {
        login = QUrl::toPercentEncoding(user);
        if (!password.isEmpty())
            login += ':' + QUrl::toPercentEncoding(password);
        login += '@';
    }
    return "ftp://" + login + "127.0.0.1:" + QByteArray::number(m_port) + path;
}

QString PyftpdlibServer::logText() const
{
    QFile log(m_logPath);
    QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    if (m_process->state() == QProcess::NotRunning)
        text += QString::fromUtf8(m_process->readAllStandardError());
    return text;
}

QStringList PyftpdlibServer::commands() const
{
    // "127.0.0.1:40000-[user] <- REST 100"
    static const QRegularExpression received(QStringLiteral("^\\S+-\\[[^\\]]*\\] <- (.*)$"),
                                             QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = received.globalMatch(logText()); it.hasNext();)
        out.append(it.next().captured(1).trimmed());
    return out;
}

QList<PyftpdlibServer::Sent> PyftpdlibServer::sent() const
{
    // "127.0.0.1:40000-[user] RETR /root/f.bin completed=1 bytes=100 seconds=0.1"
    static const QRegularExpression line(
        QStringLiteral("^\\S+-\\[[^\\]]*\\] RETR (.*) completed=([01]) bytes=(\\d+) seconds="),
        QRegularExpression::MultilineOption);
    QList<Sent> out;
    for (auto it = line.globalMatch(logText()); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1), m.captured(2) == QLatin1String("1"), m.captured(3).toLongLong()});
    }
    return out;
}

void PyftpdlibServer::kill()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}
