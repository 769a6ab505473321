// An engine process as the root module would build one that serves local
// sockets: the engine host over the data folder of its environment,
// "UiBackend", the server core and the local-sockets server. It prints
// "serving <records>" once it listens; a peer's shutdown request or SIGTERM
// stops it in order (saving), with exit code 0. With VLT_TEST_ENGINE_LOG set
// it logs into that folder. "--seed N" first adds N
// downloads of local files. With VLT_TEST_ENGINE_STATE set it writes its pid
// into that file when it serves and "exit 0" when it has stopped. A line
// "download <url>" on its standard input starts a download of that URL (so a
// test can raise the engine's questions once its user interface is connected)
// and prints "downloading <id>" once it is added, or "not added <reason>" when
// the engine drops it (a duplicate merged into an existing download). A line
// "records" prints "records <digest>" of its persistent records. The
// commands don't wait, so a question that holds one back never holds others.
#include "appremotebackendpartssourcesofengine.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "enginehostrun.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "modules/appabstractuibackendmodule.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtlocalserver.h"
#include "remotetestengineprocess.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int s_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_stopPipe[1], &byte, 1);
}

// Lines of the network thread, where the engine answers.
void startDownload(AppEngineHost& host, const QUrl& url, qint64 jobId)
{
    const auto& e = *host.dmCore()->m_downloadsModule;
    host.runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        auto* manager = e.m_downloadsManager.data();
        // Gone once the download is added or dropped: its connections go too.
        auto* context = new QObject(bna);
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, context, [bna, jobId](qint64 job) {
            if (job == jobId)
                bna->add(job, false);
        });
        // A single new download takes its job's id.
        QObject::connect(manager, &AbstractDownloadsManager::added, context,
                         [manager, context, jobId](QList<qint64> ids) {
                             if (!ids.contains(jobId))
                                 return;
                             std::printf("downloading %lld\n", qlonglong(jobId));
                             manager->doDownloadCommand(jobId, AdcStart);
                             context->deleteLater();
                         });
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::aborted, context,
                         [context, jobId](qint64 job, AbstractDownloadAbortReason reason) {
                             if (job != jobId)
                                 return;
                             std::printf("not added %d\n", int(reason));
                             context->deleteLater();
                         });
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::failed, context, [context, jobId](qint64 job) {
            if (job != jobId)
                return;
            std::printf("not added -1\n");
            context->deleteLater();
        });
        AbstractNewDownloadsRequestJob job;
        job.id = jobId;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = url;
        info->createdBy = 1;
        job.request.downloads.append(info);
        bna->create(job);
    });
}

bool runModule(AppEngineHost& host, QtAbstractModule* module, bool init)
{
    return AppEngineHost::waitForModule(
        module, init, [&] { QMetaObject::invokeMethod(module, "initialize", Q_ARG(bool, init)); }, 30000);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString logFolder = qEnvironmentVariable("VLT_TEST_ENGINE_LOG");
    if (!logFolder.isEmpty()) {
        QtAppDefaultLogger::initialize(true);
        QtAppDefaultLogger::instance()->initialize(logFolder, QStringLiteral("engine"), false, false, false, 1);
    }
    const QStringList args = app.arguments();
    const int seed = args.indexOf("--seed") > 0 ? args.value(args.indexOf("--seed") + 1).toInt() : 0;

    // A test names its loopback services as a user would: in settings.ini.
    const QByteArray services = qgetenv("VLT_TEST_SERVICES_BASE_URL");
    if (!services.isEmpty())
        LoopbackServicesAddress::writeSetting(QtAppConfigBase().localDataDir().filePath("settings.ini"), services);

    AppEngineHost::Options options;
    options.programDir = QCoreApplication::applicationDirPath();
    options.modulesFolder = qEnvironmentVariable("VLT_TEST_ENGINE_MODULES");
    options.errorsReportUrl = QUrl();
    useTestOnlineStateChecker(options);
    auto host = makeEngineHost(options);
    if (!host || !host->startEngine())
        return 3;
    for (int i = 0; i < seed; ++i) {
        const QString file = QDir::home().filePath(QStringLiteral("seed-%1.bin").arg(i));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(1024, char('a' + i)));
        f.close();
        if (addDownload(*host, QUrl::fromLocalFile(file), 9000 + i, 1) < 0)
            return 4;
    }

    auto backend = QSharedPointer<AppAbstractUiBackendModule>::create(host->coreHelper(), host->networkCore(),
                                                                      host->downloadsModules(), host->dmCore());
    backend->initialize(true);
    if (backend->initFailed(true))
        return 5;
    auto core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(
        remotePartsSourcesOf(host->coreHelper().data(), host->dmCore().data(), backend.data(),
                             host->networkCore().data(), host->downloadsModules()));
    auto localServer = QSharedPointer<QtLocalServer>::create();
    auto server = QSharedPointer<AppRemoteBackendServerModule>::create(
        core, 0, false, false, localServer, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), true,
        false, nullptr);
    core->moveToThread(host->networkThread());
    localServer->moveToThread(host->networkThread());
    server->moveToThread(host->networkThread());
    if (!runModule(*host, core.data(), true) || !runModule(*host, server.data(), true) || server->initFailed(true))
        return 6;

    // As the program does: the engine's merges ask the connections' choosers.
    const auto engineChooser = host->dmCore()->m_downloadsModule->m_mergeOptionsChooser;
    const QSharedPointer<AbstractDownloadsMergeOptionsChooser> connectionsChooser =
        core->processorsManager->mergeOptionsChooser();
    host->runInNetworkThread([&] { engineChooser->addChooser(connectionsChooser); });

    if (::pipe(s_stopPipe) != 0)
        return 7;
    QSocketNotifier stopNotifier(s_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onStopSignal);
    QObject::connect(core.data(), &AppRemoteBackendServerCoreModule::serverShutdownRequested, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    int downloads = 0;
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[4096];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        for (QByteArray text : QByteArray(line, n).split('\n')) {
            text = text.trimmed();
            if (text == "records") {
                const auto& keeper = *host->dmCore()->m_downloadsModule->m_infosKeeper;
                QByteArray digest;
                host->runInNetworkThread([&] { digest = recordsDigest(keeper); });
                std::printf("records %s\n", digest.constData());
            } else if (text.startsWith("download ")) {
                startDownload(*host, QUrl(QString::fromUtf8(text.mid(9))), 9800 + ++downloads);
            }
        }
    });

    const QString stateFile = qEnvironmentVariable("VLT_TEST_ENGINE_STATE");
    // Whole or not at all: a test polling the file must never read it emptied
    // between the truncation and the write (an empty file reads as pid 0).
    const auto writeState = [&](const QByteArray& text) {
        QSaveFile f(stateFile);
        if (!stateFile.isEmpty() && f.open(QIODevice::WriteOnly)) {
            f.write(text);
            f.commit();
        }
    };
    writeState(QByteArray::number(QCoreApplication::applicationPid()));
    std::printf("serving %lld\n", qlonglong(host->dmCore()->m_downloadsModule->m_infosKeeper->ids().size()));
    app.exec();

    host->runInNetworkThread([&] { engineChooser->removeChooser(connectionsChooser); });
    runModule(*host, server.data(), false);
    runModule(*host, core.data(), false);
    // They live in the network thread: their timers can only go there.
    host->runInNetworkThread([&] {
        server.reset();
        localServer.reset();
        core.reset();
    });
    backend->initialize(false);
    if (!host->stopEngine())
        return 8;
    host->shutdown();
    writeState("exit 0");
    std::printf("stopped\n");
    if (!logFolder.isEmpty())
        QtAppDefaultLogger::initialize(false);
    return 0;
}
