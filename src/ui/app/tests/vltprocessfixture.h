#pragma once

// The real vlt as a process for the tests of this folder: one user's folders,
// its log, a loopback web server and an ordered stop.
#include <QDirIterator>
#include "processsignal.h"
#include "testprocessoutputs.h"
#include "testthreadsstacks.h"
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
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
        // The crash handler's dumps folder, among the rest, goes with the home.
        const QString tmp = m_home.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        m_env.insert(QStringLiteral("TMPDIR"), tmp);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The maker's services stay out of reach of a test.
        setServicesBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
    }
    ~VltUser() { m_outputs.showIfTestFailed(); }
    VltUser(const VltUser&) = delete;
    VltUser& operator=(const VltUser&) = delete;

    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin/vlt"));
    }

    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    // Where the program finds the maker's services: its settings, as a user sets them.
    void setServicesBaseUrl(const QString& url) const { setIni(QStringLiteral("servicesBaseUrl"), url); }
    void unsetEnv(const QString& name) { m_env.remove(name); }
    // A key of settings.ini in the data folder, written before a start.
    void setIni(const QString& key, const QVariant& value) const
    {
        QDir().mkpath(dataDir());
        QSettings ini(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(key, value);
    }
    // A database left as an orderly close leaves it: no journal or log with
    // content beside it, and it reads whole.
    bool databaseClosedInOrder(QString* why) const
    {
        const QString db = dataDir() + QStringLiteral("/db.sqlite");
        for (const char* suffix : {"-journal", "-wal"}) {
            const QFileInfo companion(db + QLatin1String(suffix));
            if (companion.exists() && companion.size() > 0) {
                *why = companion.fileName() + QStringLiteral(" left with content");
                return false;
            }
        }
        const QString connection = QStringLiteral("vltcheck-%1").arg(quintptr(this));
        QString result;
        {
            auto sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            sql.setDatabaseName(db);
            sql.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery query(sql);
            if (sql.open() && query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(connection);
        *why = QStringLiteral("integrity check: ") + result;
        return result == QLatin1String("ok");
    }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data/Ombrix/Veltrane")); }
    QString path(const QString& name) const { return m_home.filePath(name); }

    std::unique_ptr<QProcess> start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setWorkingDirectory(m_home.path());
        m_outputs.redirect(*process, m_home.filePath(QStringLiteral("output")),
                           QStringLiteral("vlt-%1").arg(m_outputs.files().size() / 2 + 1));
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
            qWarning("vlt %s did not end; last log lines:\n%s\n%s", qPrintable(arguments.join(' ')),
                     qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 25)).join('\n')),
                     qPrintable(testThreadsStacks(process->processId())));
            process->kill();
            process->waitForFinished();
            return false;
        }
        exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        if (err)
            *err = standardError(*process);
        if (out)
            *out = TestProcessOutputs::standardOutput(*process);
        return true;
    }

    // All that a vlt of this user's start() wrote to its standard error so far.
    static QByteArray standardError(const QProcess& process) { return TestProcessOutputs::standardError(process); }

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

    // Whether the shutdown guard's last word in the log is that work which
    // cannot resume runs. It is off while a download makes its file, and
    // comes on again once the transfer goes on.
    bool guardHoldsOffShutdown() const
    {
        const QString prefix = QStringLiteral("[LinuxAppShutdownInhibitor]: ");
        const QStringList lines = logLines();
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (line->startsWith(prefix))
                return line->endsWith(QLatin1String(": work that cannot resume runs"));
        }
        return false;
    }

    // Whether a file in the user's Downloads named `name` (or its partial
    // file) holds a received byte: the transfer has gone past making it.
    bool downloadHasData(const QString& name) const
    {
        const QDir folder(m_home.filePath(QStringLiteral("Downloads")));
        for (const QString& entry : folder.entryList({name + QLatin1Char('*')}, QDir::Files)) {
            QFile file(folder.filePath(entry));
            char first = 0;
            if (file.open(QIODevice::ReadOnly) && file.getChar(&first) && first != 0)
                return true;
        }
        return false;
    }

    // The whole log as a warning, for a check about to fail: a failure's own
    // message is cut short.
    void warnLog(const QByteArray& shellOutput = {}) const
    {
        qWarning("vlt's standard error:\n%s\nvlt's log:\n%s", shellOutput.constData(),
                 qPrintable(logLines().join(QLatin1Char('\n'))));
    }

    // Polls often: for a moment of a start, not for its end.
    bool waitForLogLineContaining(const QString& text, int timeoutMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const QStringList lines = logLines();
            if (std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(text); }))
                return true;
            QThread::msleep(5);
        }
        return false;
    }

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
    mutable TestProcessOutputs m_outputs;
};

inline int indexOfContaining(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

// Whether the process catches the signal, read from /proc/PID/status.
inline bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // Read to the end: /proc files report no size.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Whether every thread of the process is stopped (by SIGSTOP), read from
// /proc/PID/task/*/stat; a thread that ended meanwhile counts as stopped.
inline bool allThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The state follows the name, which may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size())
            return false;
        const char state = text.at(close + 2);
        if (state != 'T' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

// An X server of its own for a window a user would see; empty display when
// Xvfb is absent or did not start.
class VltXvfb
{
public:
    VltXvfb()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        while (!out.contains('\n') && timer.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (out.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~VltXvfb()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString display() const { return m_display; }
    // The ids of the windows titled `title`, by xdotool; empty without it.
    QStringList windowsNamed(const QString& title) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), {"search", "--name", QLatin1Char('^') + title + QLatin1Char('$')});
        if (!tool.waitForFinished(10000))
            return {};
        return QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_display;
};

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
    Component.onCompleted: console.log("shell: listening")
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
