// Runs the whole engine over a data folder ("db.sqlite" and the settings) and
// a download folder: adds the URLs it is given when asked to (otherwise
// resumes what the database holds), moves every finished download to a second
// folder when asked to, prints one marker line per event and exits 0 once
// every download is finished (and moved).
#include "appenginehost.h"
#include "enginegetmarkers.h"
#include "enginegetrunner.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qt/misc/qtthreadswakeups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: engineget [--add | --list FILE] [--move-to FOLDER] [--save-interval MS] [--log] [--log-level N] DATA_FOLDER DOWNLOAD_FOLDER [URL...]\n");
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does: before any thread starts.
    QtThreadsWakeUps::foldInThreadsStartedFromNow();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    EngineGetRunner::Options options;
    bool add = false;
    bool log = false;
    int logLevel = 0;
    QString listFile;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--add")) {
            add = true;
        } else if (args.at(i) == QLatin1String("--list") && i + 1 < args.size()) {
            listFile = args.at(++i);
            add = true;
        } else if (args.at(i) == QLatin1String("--log")) {
            log = true;
        } else if (args.at(i) == QLatin1String("--log-level") && i + 1 < args.size()) {
            // Every category at this verbosity: the autostart passes log at 4.
            log = true;
            logLevel = args.at(++i).toInt();
        } else if (args.at(i) == QLatin1String("--save-interval") && i + 1 < args.size()) {
            options.saveIntervalMs = args.at(++i).toInt();
        } else if (args.at(i) == QLatin1String("--move-to") && i + 1 < args.size()) {
            options.moveFolder = args.at(++i);
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            usage();
            return 2;
        } else {
            positional.append(args.at(i));
        }
    }
    if (!listFile.isEmpty()) {
        // One link a line: thousands of links outgrow a command line.
        QFile file(listFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(listFile));
            return 2;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty())
                positional.append(line);
        }
    }
    if (positional.size() < 2 || (add && positional.size() < 3)) {
        usage();
        return 2;
    }
    options.downloadFolder = positional.at(1);
    if (add) {
        for (const QString& text : positional.mid(2)) {
            const QUrl url(text);
            if (!url.isValid() || url.isRelative()) {
                std::fprintf(stderr, "not a URL: %s\n", qPrintable(text));
                return 2;
            }
            options.urlsToAdd.append(url);
        }
    }
    QDir().mkpath(options.downloadFolder);
    if (!options.moveFolder.isEmpty())
        QDir().mkpath(options.moveFolder);

    AppEngineHost::placeDataFolder(positional.at(0));
    // The engine's own command line parser must not see the runner's options.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    if (log) {
        // The engine's log, one file for all threads with times and thread ids, in DATA_FOLDER/logs.
        QtAppDefaultLogger::initialize(true);
        QtAppDefaultLogger::instance()->initialize(QDir(positional.at(0)).filePath(QStringLiteral("logs")),
                                                   QStringLiteral("engineget"), false, true, true, 1);
        if (logLevel > 0) {
            QtAppDefaultLogger::instance()->setVerbosityLevel(logLevel);
            QtAppDefaultLogger::instance()->setCategories(~quint64(0));
        }
    }
    AppEngineHost::Options hostOptions;
    hostOptions.programDir = QCoreApplication::applicationDirPath();
    AppEngineHost host(hostOptions);
    if (!host.prepare() || !host.startEngine()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    printMarker("started");
    int rc = 0;
    {
        // Gone before the engine stops: none of its slots runs in the stop's
        // own event loops, on an engine half taken apart.
        EngineGetRunner runner(host, options);
        runner.start();
        rc = app.exec();
    }
    host.shutdown();
    if (log)
        QtAppDefaultLogger::initialize(false);
    return rc;
}
