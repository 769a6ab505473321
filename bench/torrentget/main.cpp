// Downloads one .torrent URL into one folder through the torrent module's
// library entry, with no engine and seeding off, and prints the bytes and seconds.
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QTimer>
#include <cstdio>

// Resolves the library's entry by name, gets a module from its provider, sets the options before
// initializing it, then runs one download on the Qt event loop. The running signal ends the run:
// when it reports false, the handler prints the result and leaves the loop. The exit status is 2
// for bad arguments or a module that did not load, 1 for a download that ended in error, 0 for
// success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: torrentget TORRENT_URL FOLDER\n");
        return 2;
    }
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libdownloadstorrent.so"));
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    // resolve() loads the library on demand and returns null if either the load or the lookup
    // fails, so one null check covers both.
    auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
    AbstractDownloadsModulesProvider* provider = entry ? entry(53) : nullptr;
    if (!provider) {
        std::fprintf(stderr, "cannot load the torrent module: %s\n", qPrintable(library.errorString()));
        return 2;
    }
    std::unique_ptr<AbstractDownloadModule> module =
        provider->createModule(QStringLiteral("downloadstorrent"), {}, nullptr);
    for (const char* name : {"btEnableDht", "btEnableLsd", "btEnablePortForwarding", "btEnablePex"})
        module->setCustomOption(QString::fromLatin1(name), false);
    module->setCustomOption(QStringLiteral("btSessionPort"), 0);
    // aria2c speaks TCP only; uTP on loopback is held back by its congestion control.
    module->setCustomOption(QStringLiteral("btEnableUtp"), false);
    module->initialize(true);

    std::unique_ptr<AbstractDownload> download = module->createDownload(1, nullptr);
    AbstractDownloadPersistentInfo info;
    // Given the working directory, this also accepts the path of an existing local file, which
    // becomes a file URL.
    info.source.url = QUrl::fromUserInput(args.at(1), QDir::currentPath());
    info.destination.type = DdtFolder;
    info.destination.path = QDir(args.at(2)).absolutePath();
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | 0x10000;
    download->setInfo(info);
    download->setSettings(AbstractDownloadSettings{});

    QElapsedTimer timer;
    QObject::connect(download.get(), &AbstractDownload::running, &app, [&](bool running) {
        if (running)
            return;
        const double seconds = timer.nsecsElapsed() / 1e9;
        const AbstractError error = download->lastError();
        if (error.isError())
            std::fprintf(stderr, "failed: %s %d %s\n", error.category.c_str(), error.code, error.description.c_str());
        std::printf("%lld bytes %.3f s\n", static_cast<long long>(download->info().bytesDownloaded(false)), seconds);
        app.exit(error.isError() ? 1 : 0);
    });
    timer.start();
    // Queued to run inside app.exec(): exit() has no effect before the loop runs, so a failure
    // signalled at once would leave the program waiting.
    QTimer::singleShot(0, download.get(), [&] { download->doCommand(AdcStart); });
    const int rc = app.exec();
    // The download goes before the module that created it is shut down.
    download.reset();
    module->initialize(false);
    return rc;
}
