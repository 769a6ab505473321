#pragma once

// The real vlt as a process for the tests of this folder: one user's folders,
// its log, a loopback web server and an ordered stop.
#include <QDirIterator>
#include "processsignal.h"
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

inline const QString ReadyLine = QStringLiteral("[AppModule]: all modules started");
inline const QString StoppedLine = QStringLiteral("[AppModule]: initializeSelfAfter(0) finished");

// One user's vlt: HOME and the XDG folders in a temporary folder.
class VltUser
{
public:
    VltUser()
    {
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The maker's services stay out of reach of a test.
        m_env.insert(QStringLiteral("VLT_SERVICES_BASE_URL"), QStringLiteral("http://127.0.0.1:9/"));
    }

    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin/vlt"));
    }

    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data/Ombrix/Veltrane")); }
    QString path(const QString& name) const { return m_home.filePath(name); }

    std::unique_ptr<QProcess> start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setWorkingDirectory(m_home.path());
        process->start(program(), arguments);
        process->waitForStarted();
        return process;
    }

    // Runs to its end; false when it took longer than the limit.
    bool run(const QStringList& arguments, int timeoutMs, int& exitCode, QByteArray* err = nullptr,
             QByteArray* out = nullptr) const
    {
        auto process = start(arguments);
        if (!process->waitForFinished(timeoutMs)) {
            const QStringList lines = logLines();
            qWarning("vlt %s did not end; last log lines:\n%s", qPrintable(arguments.join(' ')),
                     qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 25)).join('\n')));
            process->kill();
            process->waitForFinished();
            return false;
        }
        exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        if (err)
            *err = process->readAllStandardError();
        if (out)
            *out = process->readAllStandardOutput();
        return true;
    }

    // Every line of every log file of this user, oldest file first.
    QStringList logLines() const
    {
        QStringList files;
        QDirIterator it(dataDir() + QStringLiteral("/logs"), {QStringLiteral("*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        QStringList lines;
        for (const QString& name : files) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        // Without the time and thread prefix.
        for (QString& line : lines) {
            const qsizetype end = line.indexOf(QLatin1String("] "));
            if (line.startsWith(QLatin1Char('[')) && end > 0)
                line = line.mid(end + 2);
        }
        return lines;
    }

    // The given columns of every row of db.sqlite's downloads; empty when it
    // does not open.
    QList<QVariantList> downloadsRows(const QString& columns) const
    {
        QList<QVariantList> rows;
        const QString connection = QStringLiteral("vltuser-%1").arg(quintptr(this));
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(dataDir() + QStringLiteral("/db.sqlite"));
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("SELECT %1 FROM downloads").arg(columns))) {
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(query.value(i));
                    rows.append(row);
                }
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return rows;
    }

    int countLines(const QString& line) const { return int(logLines().count(line)); }

    bool waitForLogLine(const QString& line, int count, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (countLines(line) >= count)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

inline int indexOfContaining(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

inline bool terminate(QProcess& process, int& exitCode)
{
    // Never 0: that would signal this whole process group.
    if (process.processId() <= 0)
        return false;
    signalChild(process, SIGTERM);
    if (!process.waitForFinished(30000))
        return false;
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

// python3's http.server over a folder, on a random loopback port.
class LoopbackWww
{
public:
    explicit LoopbackWww(const QString& folder)
        : LoopbackWww(folder, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"})
    {
    }

protected:
    // A python3 server started in the folder that prints "port N" once it listens.
    LoopbackWww(const QString& folder, const QStringList& pythonArguments)
    {
        m_process.setWorkingDirectory(folder);
        m_process.start(QStringLiteral("python3"), pythonArguments);
        if (!m_process.waitForStarted())
            return;
        QElapsedTimer listening;
        listening.start();
        // The whole line: a loaded machine can hand it over in pieces.
        QString output;
        QString port;
        while (port.isEmpty() && listening.elapsed() < 10000) {
            m_process.waitForReadyRead(200);
            output += QString::fromLatin1(m_process.readAllStandardOutput());
            const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("port (\\d+)\\D")).match(output);
            if (match.hasMatch())
                port = match.captured(1);
        }
        if (!port.isEmpty())
            m_base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

public:
    ~LoopbackWww()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Empty when the server did not start listening.
    QString base() const { return m_base; }

    // A folder the online check of vlt's services reads as an answer.
    static bool addOnlineCheckAnswer(const QString& folder)
    {
        QFile check(folder + QStringLiteral("/vlt6/checkupdate/index.html"));
        return QDir().mkpath(folder + QStringLiteral("/vlt6/checkupdate")) && check.open(QIODevice::WriteOnly)
            && check.write("{}") == 2;
    }

private:
    QProcess m_process;
    QString m_base;
};

// Answers the online check, and sends a file slowly with no ranges, so that
// it is running and cannot resume for as long as the test needs; too large
// to be looked at as a torrent first.
inline const char TrickleServerScript[] = R"(
import http.server, socketserver, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_HEAD(self): self.answer(False)
    def do_GET(self): self.answer(True)
    def answer(self, body):
        if self.path.startswith('/vlt6/'):
            self.send_response(200); self.send_header('Content-Length', '2'); self.end_headers()
            if body: self.wfile.write(b'{}')
            return
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(50 * 1000 * 1000))
        self.end_headers()
        if not body: return
        try:
            for _ in range(50 * 1000):
                self.wfile.write(b'x' * 1000); self.wfile.flush(); time.sleep(0.1)
        except OSError: pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(('127.0.0.1', 0), Handler)
print('port', server.server_address[1], flush=True)
server.serve_forever()
)";

class TrickleWww : public LoopbackWww
{
public:
    // Writes the server's script to the path and starts it there.
    explicit TrickleWww(const QString& scriptPath)
        : LoopbackWww(QFileInfo(scriptPath).path(), {writtenScript(scriptPath)})
    {
    }

private:
    static QString writtenScript(const QString& path)
    {
        QFile script(path);
        if (script.open(QIODevice::WriteOnly))
            script.write(TrickleServerScript);
        return path;
    }
};

// The shell's part: every activation asks to quit; the first question is
// declined, the next accepted.
inline const char QuitShellQml[] = R"(
import QtQuick
import QtQuick.Window
import org.veltrane.vlt 1.0
Window {
    visible: false
    property int asked: 0
    Connections {
        target: App
        function onActivateRequested() { console.log("shell: quit"); App.quit() }
        function onShowQuitConfirmation(message) {
            asked += 1
            console.log("shell: asked " + asked + ": " + message)
            App.reportQuitConfirmationResult(asked > 1)
        }
    }
}
)";
