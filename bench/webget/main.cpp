// Downloads one URL to one path (optionally over at most CONNECTIONS connections) through the web module's library entry, with
// no engine around it, and prints the bytes written and the seconds taken.
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <cstdio>

// Resolves the library's entry function, takes a provider from it and has that build the module
// and then the download. The download is set up through its setters before it starts; the event
// loop then runs until a running(false) signal reports the outcome. The exit code is 2 for bad
// usage or a web module that cannot be loaded, 1 for a download error and 0 for success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: webget URL PATH [CONNECTIONS]\n");
        return 2;
    }
    // An absolute path beside the executable, so the current directory does not decide which
    // library is loaded.
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libdownloadsweb.so"));
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
    AbstractDownloadsModulesProvider* provider = entry ? entry(53) : nullptr;
    if (!provider) {
        std::fprintf(stderr, "cannot load the web module: %s\n", qPrintable(library.errorString()));
        return 2;
    }
    std::unique_ptr<AbstractDownloadModule> module = provider->createModule(QStringLiteral("downloadsweb"), {}, nullptr);
    std::unique_ptr<AbstractDownload> download = module->createDownload(1, nullptr);

    // For /tmp/a/b.iso the folder is /tmp/a and the file b.iso; a relative PATH is resolved
    // against the current directory.
    const QFileInfo target(args.at(2));
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(args.at(1));
    info.destination.type = DdtFolder;
    info.destination.path = target.absolutePath();
    AbstractDownloadFileInfo file;
    file.path = target.fileName();
    info.files = {file};
    download->setInfo(info);
    AbstractDownloadSettings settings;
    settings.existingFileReaction = DefrOverwrite;
    download->setSettings(settings);

    if (args.size() == 4) {
        NetworkUsageSettings usage;
        usage.maxConnections = args.at(3).toInt();
        download->setNetworkUsageSettings(usage);
    }

    QThread writers;
    writers.start();
    download->setWritersThread(&writers);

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
    // Started after the setup, so loading the library is not part of the time.
    timer.start();
    download->doCommand(AdcStart);
    const int rc = app.exec();
    // The download goes first, while its writers thread still runs. The thread must then be
    // stopped and joined, because destroying a running QThread aborts the program.
    download.reset();
    writers.quit();
    writers.wait();
    return rc;
}
