/*
 * Runs a Python FTP server as a child process and reads back what it was asked. The logins, the
 * anonymous flag and the rate are only collected until start() writes them to a JSON file for the
 * script, so a change made after that does not reach the running server. start() learns the port
 * from the line the script prints, and url() is of use only after that. log() and commands() read
 * the log file anew on each call.
 */
#include "e2eftpserver.h"

#include "e2erequiredtools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Its settings come as JSON: nothing of the test's text becomes Python code.
const char FtpServerScript[] = R"(import json, logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

conf = json.load(open(sys.argv[1]))
logging.basicConfig(filename=conf["log"], level=logging.DEBUG, format="%(message)s")
authorizer = DummyAuthorizer()
for user in conf["users"]:
    authorizer.add_user(user["name"], user["password"], conf["root"], perm="elr")
if conf["anonymous"]:
    authorizer.add_anonymous(conf["root"])
handler = FTPHandler
handler.authorizer = authorizer
if conf["rate"] > 0:
    dtp = ThrottledDTPHandler
    dtp.read_limit = conf["rate"]
    dtp.write_limit = conf["rate"]
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print("listening on port %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

} // namespace

QString E2eFtpServer::missing()
{
    return e2eMissingPythonModule(QStringLiteral("pyftpdlib"));
}

// Made absolute, so the served folder does not depend on the working folder of the Python process.
E2eFtpServer::E2eFtpServer(QString root) : m_root(QDir(root).absolutePath()) {}

void E2eFtpServer::addUser(const QString& user, const QString& password)
{
    // Names must differ: pyftpdlib refuses to add a user twice, and the script would then end
    // before it prints its port.
    m_users.append({user, password});
}

bool E2eFtpServer::start()
{
    QJsonArray users;
    for (const auto& [name, password] : std::as_const(m_users))
        users.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("password"), password}});
    const QJsonObject conf{{QStringLiteral("root"), m_root},
                           {QStringLiteral("log"), m_process.filePath(QStringLiteral("ftp.log"))},
                           {QStringLiteral("users"), users},
                           {QStringLiteral("anonymous"), m_anonymous},
                           {QStringLiteral("rate"), m_rate}};
    if (!m_process.writeFile(QStringLiteral("ftpserver.py"), FtpServerScript)
        || !m_process.writeFile(QStringLiteral("ftpserver.json"), QJsonDocument(conf).toJson()))
        return false;
    // The script binds port 0, so the system picks a free port, and the capture group brings back
    // its number. Here 0 means that no port was said.
    m_port = m_process.startOnSaidPort(e2ePython(),
                                       {QStringLiteral("-u"), m_process.filePath(QStringLiteral("ftpserver.py")),
                                        m_process.filePath(QStringLiteral("ftpserver.json"))},
                                       QRegularExpression(QStringLiteral("listening on port (\\d+)")));
    return m_port != 0;
}

QByteArray E2eFtpServer::url(const QByteArray& path, const QString& user, const QString& password) const
{
    QUrl url(QStringLiteral("ftp://127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QString::fromUtf8(path));
    if (!user.isEmpty())
        url.setUserName(user);
    if (!password.isEmpty())
        url.setPassword(password);
    return url.toEncoded();
}

QStringList E2eFtpServer::log() const
{
    return QString::fromUtf8(m_process.readFile(QStringLiteral("ftp.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList E2eFtpServer::commands() const
{
    // pyftpdlib's lines: "127.0.0.1:40000-[user] <- RETR file.bin".
    QStringList commands;
    for (const QString& line : log()) {
        // Replies and the server's own messages lack this arrow and are skipped. The 3 added below
        // is the arrow's length with its space, which leaves "RETR file.bin" of the line above.
        const qsizetype at = line.indexOf(QLatin1String("<- "));
        if (at < 0)
            continue;
        const QString command = line.mid(at + 3).trimmed();
        commands << (command.startsWith(QLatin1String("PASS ")) ? QStringLiteral("PASS ******") : command);
    }
    return commands;
}
