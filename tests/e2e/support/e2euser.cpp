/*
 * Gives a test a user of its own: a temporary home, with its own settings and environment, in
 * which vlt runs as separate processes. The constructor lays out folders and variables, and
 * prepare() applies them to a process, together with the user id and mount namespace, for start()
 * and runAll() alike. What vlt did is then read from outside, through its log files and a
 * read-only connection to its download database. The functions that end processes work either on
 * one QProcess or, through /proc, on whatever runs vlt with this home.
 */
#include "e2euser.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "appdataaccesshelper.h"
#include "appsettingsmanager.h"
#include "e2edesktop.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/misc/portablepathsmapper.h"
#include "testslowdown.h"

#include <QDirIterator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool e2eWriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A vlt ends with the test, even with a test killed at its time-out; a
// change of user clears that, so it comes after. The namespace is entered
// while the rights to do it are still there.
void e2eTieToTest(QProcess& process, uint uid, qint64 namespacePid)
{
    // The path is built here in the parent, because the modifier runs between fork and exec, where
    // allocating memory could deadlock.
    const QByteArray ns = namespacePid > 0 ? "/proc/" + QByteArray::number(namespacePid) + "/ns/mnt" : QByteArray();
    // The child leaves with 125 when it cannot enter the namespace and with 126 when it cannot
    // change user, so the program never runs in the wrong place or with the wrong rights.
    process.setChildProcessModifier([uid, ns] {
        if (!ns.isEmpty()) {
            const int fd = ::open(ns.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0)
                ::_exit(125);
            ::close(fd);
        }
        // The order matters: once the uid is given up, the rights to change the groups are gone. A
        // uid of uint(-1) means no change of user.
        if (uid != uint(-1) && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

bool e2eSignal(const QProcess& process, int signal)
{
    // A process that has ended reports pid 0, and kill(0) would reach this whole group.
    const qint64 pid = process.processId();
    return pid > 0 && process.state() != QProcess::NotRunning && ::kill(pid_t(pid), signal) == 0;
}

QByteArray e2eReadProcFile(pid_t pid, const char* name)
{
    // Files of /proc say size 0: read to the end.
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The live processes of the program that were started with this HOME; a
// zombie has ended, only its parent can still take it away.
QList<pid_t> e2eProcessesOf(const QString& program, const QString& home)
{
    // The exe link in /proc names the resolved file, so a program path that goes through a
    // symbolic link would not match without this.
    const QString exe = QFileInfo(program).canonicalFilePath();
    const QByteArray homeEntry = "HOME=" + home.toUtf8();
    QList<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (!isPid || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != exe)
            continue;
        // Entries of environ end in a NUL and are compared whole, so HOME=/tmp/a does not match
        // HOME=/tmp/ab. In stat the state letter follows the name in brackets, as in "123 (name) Z
        // 1".
        if (e2eReadProcFile(pid, "environ").split('\0').contains(homeEntry)
            && !e2eReadProcFile(pid, "stat").contains(") Z "))
            pids.append(pid);
    }
    return pids;
}

} // namespace

bool E2eDownloadRow::completed() const
{
    // Every bit of this mask has to be set; a plain test for non-zero would accept a row that has
    // only some of them.
    const quint64 done =
        AbstractDownloadPersistentInfo::FlagFinished | AbstractDownloadPersistentInfo::FlagFinishedWithNoError;
    return finishedTime > 0 && (flags & done) == done;
}

E2eUser::E2eUser(const E2eDesktop& desktop)
{
    const QString runtime = path(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG base directory rules ask for a runtime folder that only its owner can use.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(downloadsDir());
    // As xdg-user-dirs writes it; Qt's download location reads this file.
    e2eWriteFile(path(QStringLiteral("config/user-dirs.dirs")), "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");

    // Starts from the test's own environment, then drops names that could tie a program to the
    // real desktop session and sets those that lead to this home and display.
    m_env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SESSION_MANAGER",
                             "XAUTHORITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "VLT_BIN_DIR"})
        m_env.remove(QString::fromLatin1(name));
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    m_env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    QDir().mkpath(path(QStringLiteral("tmp")));
    m_env.insert(QStringLiteral("DISPLAY"), desktop.display());
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Nothing listens on this port unless another program takes it, so a request to the default
    // address is refused instead of reaching a real service.
    setServicesBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(e2eClosedLoopbackPort()));
}

E2eUser::~E2eUser()
{
    m_outputs.showIfTestFailed();
}

QString E2eUser::program(const QString& name)
{
    return QStringLiteral(VLT_E2E_BIN_DIR "/") + name;
}

bool E2eUser::storeSettings(const QList<QPair<QString, QString>>& values) const
{
    QDir().mkpath(dataDir());
    AppDataAccessHelper data(QDir(dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
    const auto settings = data.settingsManager();
    if (!settings)
        return false;
    QtStringsPairVector pairs;
    for (const auto& [name, value] : values)
        pairs.append({name, value});
    settings->setValues(pairs, QStringLiteral("e2e"));
    // Reading each value back is what decides success. A name listed twice with different values
    // gives false, since one of the two cannot match.
    for (const auto& [name, value] : values)
        if (settings->value(name) != value)
            return false;
    return true;
}

bool E2eUser::storeIniValue(const QString& key, const QString& value) const
{
    QDir().mkpath(dataDir());
    QSettings ini(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    ini.setValue(key, value);
    // The file is written at this point; without it status() could not yet tell of a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// Gives the home to this user and group id and has later processes run under it. Only what exists
// now changes hands, so call it after the test has written its files. It needs the right to give
// files away, which normally means root.
bool E2eUser::runAs(uint uid)
{
    // Each folder and file of the home, the home itself last.
    QStringList entries;
    QDirIterator it(m_home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries << m_home.path();
    for (const QString& entry : std::as_const(entries)) {
        // lchown changes a link itself and not its target, which may lie outside the home.
        if (::lchown(QFile::encodeName(entry).constData(), uid_t(uid), gid_t(uid)) != 0)
            return false;
    }
    // Set only after every entry has changed hands. After a failure processes still run as before,
    // though some entries may already belong to the new user.
    m_uid = uid;
    return true;
}

void E2eUser::prepare(QProcess& process) const
{
    process.setProcessEnvironment(m_env);
    process.setWorkingDirectory(m_home.path());
    e2eTieToTest(process, m_uid, m_namespacePid);
}

std::unique_ptr<QProcess> E2eUser::start(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    prepare(*process);
    // The counter goes up before it is used, so the outputs are named vlt-1, vlt-2 and so on, one
    // name a start.
    m_outputs.redirect(*process, m_home.path(), QStringLiteral("vlt-%1").arg(++m_starts));
    process->start(m_vlt, arguments);
    // The result is not passed on: the caller gets the process either way and has to look at its
    // state.
    process->waitForStarted(10000);
    return process;
}

E2eUser::Run E2eUser::run(const QStringList& arguments, int timeoutMs) const
{
    return runAll({arguments}, timeoutMs).value(0);
}

E2eUser::Run E2eUser::runProgram(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    return runAll(program, {arguments}, timeoutMs).value(0);
}

QList<E2eUser::Run> E2eUser::runAll(const QList<QStringList>& argumentLists, int timeoutMs) const
{
    return runAll(m_vlt, argumentLists, timeoutMs);
}

QList<E2eUser::Run> E2eUser::runAll(const QString& program, const QList<QStringList>& argumentLists,
                                    int timeoutMs) const
{
    std::vector<std::unique_ptr<QProcess>> processes;
    // All programs are started before the first wait, so they run side by side and share one
    // timeout.
    for (const QStringList& arguments : argumentLists) {
        auto process = std::make_unique<QProcess>();
        prepare(*process);
        process->start(program, arguments);
        processes.push_back(std::move(process));
    }
    // The wait keeps the event loop running, so servers inside the test process can answer these
    // programs and their output pipes are emptied meanwhile.
    const auto allEnded = [&] {
        for (const auto& p : processes)
            if (p->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    // Each run says below whether it ended.
    (void)QTest::qWaitFor(allEnded, timeoutMs);
    QList<Run> runs;
    for (const auto& p : processes) {
        Run r;
        // Noted before the kill, so a run cut off at the timeout stays marked as not ended. Its
        // exit code is -1, as after a crash; `ended` tells the two apart.
        r.ended = p->state() == QProcess::NotRunning;
        if (!r.ended) {
            p->kill();
            p->waitForFinished(5000);
        }
        r.exitCode = r.ended && p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = p->readAllStandardOutput();
        r.err = p->readAllStandardError();
        runs.append(r);
    }
    return runs;
}

bool E2eUser::waitUntilReady(int count, int timeoutMs) const
{
    const QString ready = QString::fromLatin1(E2eReadyLine);
    // Counts over all the logs, those of earlier starts included: with one such line already
    // there, waiting for the next takes a count of 2. Lines are compared whole, after their
    // bracketed prefix has been cut.
    return QTest::qWaitFor([&] { return logLines().count(ready) >= count; }, timeoutMs);
}

QStringList E2eUser::logLines() const
{
    // A start on a new day removes the day before's logs (vlt keeps one day's):
    // what was read of a file stays, under its name, which holds its start and pid.
    QDirIterator it(dataDir() + QStringLiteral("/logs"), {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_readLogs[QFileInfo(path).fileName()] = {path, file.readAll()};
    }
    QList<ReadLog> files = m_readLogs.values();
    // Lines come out file by file in the order of the paths; lines of two files are not merged by
    // time.
    std::sort(files.begin(), files.end(), [](const ReadLog& a, const ReadLog& b) { return a.path < b.path; });
    QStringList lines;
    for (const ReadLog& file : std::as_const(files))
        lines += QString::fromUtf8(file.text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Cuts a leading bracketed part: in "[10:15] Started" the "] " is at 6, so the text from 8 on,
    // "Started", stays. Lines without one are left whole.
    for (QString& line : lines) {
        const qsizetype end = line.indexOf(QLatin1String("] "));
        if (line.startsWith(QLatin1Char('[')) && end > 0)
            line = line.mid(end + 2);
    }
    return lines;
}

QString E2eUser::logTail(int count) const
{
    const QStringList lines = logLines();
    // With 3 lines and a count of 10 the start is 0 and not -7, so all three come back.
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

E2eDownloadRow E2eUser::download(const QString& url) const
{
    for (const E2eDownloadRow& row : downloads())
        if (row.url == url)
            return row;
    return {};
}

QList<E2eDownloadRow> E2eUser::downloads() const
{
    static std::atomic<int> connections{0};
    // A new name for each call, because adding a connection under a name in use replaces the
    // earlier one.
    const QString connection = QStringLiteral("e2e-downloads-%1").arg(++connections);
    QList<E2eDownloadRow> rows;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dataDir() + QStringLiteral("/db.sqlite"));
        // Read-only keeps the open from creating an empty database where there is none yet. A lock
        // held by a running vlt is waited for, up to 5 seconds.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        // A database that cannot be opened or queried gives an empty list, just like one without
        // downloads, so a test can poll before the file exists.
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral(
                    "SELECT id, url, title, flags, finishedTime, lastResult, webBrowser, moduleUid, resumeSupport, files "
                    "FROM downloads ORDER BY id"))) {
                while (query.next()) {
                    E2eDownloadRow row;
                    row.id = query.value(0).toLongLong();
                    row.url = query.value(1).toString();
                    row.title = query.value(2).toString();
                    // SQLite integers are signed, so a value with the top bit set arrives as a
                    // negative number; the cast keeps its bits.
                    row.flags = quint64(query.value(3).toLongLong());
                    row.finishedTime = query.value(4).toLongLong();
                    const AbstractError error =
                        errorFromVariantHash(SqlStreamBlobValues::toHash(query.value(5).toByteArray()));
                    row.errorCategory = QString::fromStdString(error.category);
                    row.errorCode = error.code;
                    row.webBrowser = query.value(6).toInt();
                    row.moduleUid = query.value(7).toString();
                    row.errorSource = QString::fromStdString(error.source);
                    row.resumeSupport = query.value(8).toInt();
                    QList<AbstractDownloadFileInfo> files;
                    SqlStreamRecordFormsReader::readFiles(query.value(9).toByteArray(), &files);
                    for (const AbstractDownloadFileInfo& file : std::as_const(files))
                        row.doneBytes += file.doneBytes();
                    rows.append(row);
                }
            }
        }
    }
    // Both db and query went out of scope with the block above. Qt warns and can leak when a
    // connection is removed while still in use.
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

E2eDownloadRow E2eUser::downloadOf(const QString& url) const
{
    // Rows come in order of id, so of several downloads with this URL the one with the lowest id
    // is taken. No match gives a default row.
    const QList<E2eDownloadRow> rows = downloads();
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const E2eDownloadRow& r) { return r.url == url; });
    return row == rows.cend() ? E2eDownloadRow() : *row;
}

bool E2eUser::terminateVlts(int timeoutMs) const
{
    // Searching /proc also reaches vlt processes that no QProcess of the test stands for, such as
    // one started by another vlt.
    const QString home = m_home.path();
    for (const pid_t pid : e2eProcessesOf(m_vlt, home))
        ::kill(pid, SIGTERM);
    if (QTest::qWaitFor([&] { return e2eProcessesOf(m_vlt, home).isEmpty(); }, timeoutMs))
        return true;
    // Gone all the same, so that the home can go.
    for (const pid_t pid : e2eProcessesOf(m_vlt, home))
        ::kill(pid, SIGKILL);
    // False says that SIGTERM was not enough in time. The end after SIGKILL is not waited for.
    return false;
}

bool e2eTerminate(QProcess& process, int* exitCode)
{
    // A process that has already ended skips the signal, so its exit code can still be fetched
    // here.
    if (process.state() != QProcess::NotRunning && !e2eSignal(process, SIGTERM))
        return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return false;
    // A process that SIGTERM itself ended gives -1; one that caught the signal and exited gives
    // its own code.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

bool e2eKill(QProcess& process)
{
    // Unlike e2eTerminate(), this returns false for a process that has already ended, since there
    // is nothing left to signal.
    return e2eSignal(process, SIGKILL)
        && QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
}

quint16 e2eClosedLoopbackPort()
{
    // The server closes on return, so the port is free but not reserved. Another program can take
    // it first, and a caller that wants to bind it has to be ready to try again.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

int e2eScaledMs(int ms)
{
    return testScaledMs(ms);
}

QStringList e2eAddedEntries(const QString& folder, const QStringList& before)
{
    // Looks at the folder's own level only, hidden names included. Names alone are compared, so a
    // file changed or replaced under its old name does not count as added.
    QStringList added = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& f : before)
        added.removeAll(f);
    return added;
}
