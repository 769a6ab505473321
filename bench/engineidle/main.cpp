// "DATA_FOLDER [SECONDS] [WINDOWS]" starts the whole engine over the data
// folder (its db.sqlite and settings) as engineget does, and once it has run
// 5 s prints the process's processor time and wake-ups (context switches of
// all its threads) over WINDOWS (2) spans of SECONDS (30) of idleness one
// after the other, each with the threads that woke in it.
#include "appenginehost.h"
#include "qt/misc/qtthreadswakeups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray readProcFile(const QString& path)
{
    // Files of /proc report size 0: read to the end.
    QFile file(path);
    // A file that cannot be opened, such as that of a thread that has just ended, reads as empty,
    // and the callers then keep their zeros.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Totals since the thread started; the figures of a window are differences between two of these.
struct ThreadFigures
{
    QString name;
    qint64 switches = 0;
    qint64 cpuTicks = 0;
};

// Each thread by id: its name, its context switches and its processor ticks.
QMap<qint64, ThreadFigures> threadFigures()
{
    QMap<qint64, ThreadFigures> result;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = tasks.filePath(tid);
        ThreadFigures figures;
        figures.name = QString::fromLocal8Bit(readProcFile(base + QStringLiteral("/comm")).trimmed());
        for (const QByteArray& line : readProcFile(base + QStringLiteral("/status")).split('\n')) {
            // Both kinds are added up. Each needs its own test, since a line starting with
            // "nonvoluntary" does not start with "voluntary".
            if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                figures.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        // utime and stime, the 14th and 15th fields; the name before them may hold spaces.
        const QByteArray stat = readProcFile(base + QStringLiteral("/stat"));
        // Cuts after the last ')', as the name may hold that too. The list then begins at field 3,
        // so fields 14 and 15 are at 11 and 12. An empty file yields a single field and leaves the
        // ticks at 0.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            figures.cpuTicks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        result.insert(tid.toLongLong(), figures);
    }
    return result;
}

// User and system time of the whole process in microseconds, including threads that have already
// ended.
qint64 processCpuUs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
           + usage.ru_stime.tv_usec;
}

qint64 residentKiB()
{
    for (const QByteArray& line : readProcFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does: before any thread starts.
    QtThreadsWakeUps::foldInThreadsStartedFromNow();
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: engineidle DATA_FOLDER [SECONDS] [WINDOWS]\n");
        return 2;
    }
    const QString dataFolder = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc >= 3 ? QByteArray(argv[2]).toInt() : 30;
    const int windows = argc >= 4 ? QByteArray(argv[3]).toInt() : 2;
    // Text that is no number became 0 above and is refused here, as is a folder without the
    // database, before the engine is given anything.
    if (seconds <= 0 || windows <= 0 || !QFile::exists(QDir(dataFolder).filePath(QStringLiteral("db.sqlite")))) {
        std::fprintf(stderr, "usage: engineidle DATA_FOLDER [SECONDS] [WINDOWS]: no db.sqlite in the folder, or no time\n");
        return 2;
    }
    AppEngineHost::placeDataFolder(dataFolder);
    // Qt is told of the program name only. QCoreApplication keeps a reference to this count, so it
    // must outlive app.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    AppEngineHost::Options options;
    options.programDir = QCoreApplication::applicationDirPath();
    AppEngineHost host(options);
    if (!host.prepare() || !host.startEngine()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    // Clock ticks per second, to turn a thread's ticks into milliseconds: at 100 per second, 3
    // ticks are 30 ms, and nothing finer than 10 ms shows.
    const long tick = sysconf(_SC_CLK_TCK);
    qint64 cpuBefore = 0;
    QMap<qint64, ThreadFigures> before;
    int window = 0;
    QTimer measure;
    const auto take = [&] {
        cpuBefore = processCpuUs();
        before = threadFigures();
    };
    // The first timeout ends the settling time and only takes the starting figures; each later one
    // closes a window. With 2 windows of 30 s it fires at 5, 35 and 65 s, and the last one quits.
    QObject::connect(&measure, &QTimer::timeout, &app, [&] {
        if (window++ == 0) {
            take();
            measure.start(seconds * 1000);
            return;
        }
        // Read before the walk through /proc, so the cost of that walk is not charged to the
        // window.
        const qint64 cpuUs = processCpuUs() - cpuBefore;
        const QMap<qint64, ThreadFigures> after = threadFigures();
        qint64 switches = 0;
        QList<std::pair<double, QString>> woken;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // A thread started within the window has no earlier figures and counts from zero. One
            // that ended within it is missing from after, and so from the sum.
            const ThreadFigures old = before.value(it.key());
            const qint64 delta = it->switches - old.switches;
            switches += delta;
            if (delta > 0)
                woken.append({double(delta) / seconds,
                              QStringLiteral("%1 %2 cpu_ms %3")
                                  .arg(it->name.isEmpty() ? QStringLiteral("?") : it->name)
                                  .arg(double(delta) / seconds, 0, 'f', 1)
                                  .arg((it->cpuTicks - old.cpuTicks) * 1000 / tick)});
        }
        // The percentage is of one processor: 60 ms over 30 s is 0.200, and several busy threads
        // can pass 100.
        std::printf("window %d idle_seconds %d cpu_ms %lld cpu_percent %.3f wakeups_per_s %.1f rss_kib %lld\n",
                    window - 1, seconds, cpuUs / 1000, 100.0 * double(cpuUs) / (seconds * 1e6),
                    double(switches) / seconds, residentKiB());
        std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& line : std::as_const(woken))
            std::printf("window %d thread %s\n", window - 1, qPrintable(line.second));
        std::fflush(stdout);
        if (window > windows) {
            app.quit();
            return;
        }
        // Taken anew after the printing, so that the report's own work falls into no window.
        take();
    });
    measure.start(5000);
    const int rc = app.exec();
    // The event loop has ended, but app and host still exist while the engine is shut down.
    host.shutdown();
    return rc;
}
