#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "testprocessoutputs.h"

class E2eDesktop;

// The root module's line once every module of a start has started.
inline constexpr char E2eReadyLine[] = "[AppModule]: all modules started";

// A download as db.sqlite keeps it.
struct E2eDownloadRow
{
    qint64 id = 0;
    QString url;
    QString title;
    quint64 flags = 0;
    qint64 finishedTime = 0;
    // The stored last error; code 0 when there is none.
    QString errorCategory;
    int errorCode = 0;
    // The browser that handed it over; -1 for none.
    int webBrowser = -1;
    QString moduleUid;
    QString errorSource;
    // 0 unknown, 1 present, 2 absent.
    int resumeSupport = 0;
    // The bytes the record counts as on disk.
    qint64 doneBytes = 0;

    bool completed() const;
};

// One user of the built programs: HOME and the XDG folders in a temporary
// folder, the desktop's display and bus, the download folder named in
// user-dirs.dirs as a desktop names it, and the maker's services at a closed
// loopback port, as on a machine without the internet.
class E2eUser
{
public:
    explicit E2eUser(const E2eDesktop& desktop);
    // A failed test shows what each start()'s vlt wrote.
    ~E2eUser();
    E2eUser(const E2eUser&) = delete;
    E2eUser& operator=(const E2eUser&) = delete;

    // A built program, as a user's installation holds it.
    static QString program(const QString& name);
    static QString vltProgram() { return program(QStringLiteral("vlt")); }

    // The vlt this user starts: the build's, or an installed one.
    QString vlt() const { return m_vlt; }
    void useVlt(const QString& program) { m_vlt = program; }
    // This user's programs run as another user id (CI runs as root): the
    // home becomes that user's. False when it cannot be handed over.
    bool runAs(uint uid);
    uint uid() const { return m_uid; }
    // This user's programs run in the mount namespace of that process.
    void joinMountNamespaceOf(qint64 pid) { m_namespacePid = pid; }

    bool isValid() const { return m_home.isValid(); }
    QString path(const QString& name) const { return m_home.filePath(name); }
    QString dataDir() const { return path(QStringLiteral("data/Ombrix/Veltrane")); }
    QString downloadsDir() const { return path(QStringLiteral("Incoming")); }
    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    // Where the program finds the maker's services: its settings, as a user
    // sets them; empty takes the built-in address.
    void setServicesBaseUrl(const QString& url) const { storeIniValue(QStringLiteral("servicesBaseUrl"), url); }
    void unsetEnv(const QString& name) { m_env.remove(name); }
    // What this user's programs see, for one another program (a browser) to start in.
    QProcessEnvironment environment() const { return m_env; }

    // Stores settings in db.sqlite the way the program stores them; only
    // while no vlt of this user runs.
    bool storeSettings(const QList<QPair<QString, QString>>& values) const;
    // A value of settings.ini beside the database, likewise.
    bool storeIniValue(const QString& key, const QString& value) const;

    // A vlt that keeps running; its output goes to files in the home.
    std::unique_ptr<QProcess> start(const QStringList& arguments);

    struct Run
    {
        bool ended = false;
        int exitCode = -1;  // -1 also for a crash
        QByteArray out;
        QByteArray err;
    };
    // A vlt run to its end, the event loop spinning meanwhile.
    Run run(const QStringList& arguments, int timeoutMs) const;
    // Several at once.
    QList<Run> runAll(const QList<QStringList>& argumentLists, int timeoutMs) const;
    // Another program of this user's, run to its end.
    Run runProgram(const QString& program, const QStringList& arguments, int timeoutMs) const;

    // Spins the event loop until the log holds the ready line `count` times.
    bool waitUntilReady(int count, int timeoutMs) const;
    // Every log line of this user, oldest file first, without time and thread;
    // a file removed since keeps the lines read of it.
    QStringList logLines() const;
    // The last lines, for a failure's message.
    QString logTail(int count = 40) const;

    // Empty when the database does not open (yet).
    QList<E2eDownloadRow> downloads() const;
    // The row of that link; an empty row (id 0) while there is none.
    E2eDownloadRow download(const QString& url) const;
    // The row of the URL; id 0 when there is none (yet).
    E2eDownloadRow downloadOf(const QString& url) const;

    // Every vlt of this user, however it was started (a browser's host starts
    // one that is no child of the test): SIGTERM, then a wait until all have
    // ended; false when one is still there.
    bool terminateVlts(int timeoutMs = 60000) const;

private:
    struct ReadLog
    {
        QString path;
        QByteArray text;
    };

    void prepare(QProcess& process) const;
    QList<Run> runAll(const QString& program, const QList<QStringList>& argumentLists, int timeoutMs) const;

    QTemporaryDir m_home;
    QString m_vlt = vltProgram();
    // Our own while none was given.
    uint m_uid = uint(-1);
    qint64 m_namespacePid = 0;
    QProcessEnvironment m_env;
    int m_starts = 0;
    TestProcessOutputs m_outputs;
    // Every log file read, by file name.
    mutable QHash<QString, ReadLog> m_readLogs;
};

// SIGTERM, then a wait with the event loop spinning; false when it did not end.
bool e2eTerminate(QProcess& process, int* exitCode = nullptr);
// SIGKILL, as a crash or a power cut ends a program.
bool e2eKill(QProcess& process);
// A loopback port that nothing listens on: bound once, then released.
quint16 e2eClosedLoopbackPort();
// A wait's bound, longer where the build runs slower (sanitizers).
int e2eScaledMs(int ms);
// Every entry of the folder that `before` does not name, hidden and partial ones too.
QStringList e2eAddedEntries(const QString& folder, const QStringList& before);
