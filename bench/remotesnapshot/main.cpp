// The persistent records' snapshot: its messages' sizes in both framings, and
// the time from a user interface's connection to mirrors that hold every
// record, over a real local socket in this process.
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "emptyengineservices.h"
#include "scriptedbuildandadd.h"
#include "applaunchmode.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "remotedownloadsinfos3keeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "lxipcdownloadsinfosserver.h"
#include "qtabstractsocketlxipc.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtlocalserver.h"
#include "settings/uirecentfoldersinmemory.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// The first two arguments replace these counts, and main keeps both at 1 or more. The record count
// is also what each connection's mirror is checked against.
int s_snapshotRecords = 100000;
int s_snapshotRuns = 5;
// 0 leaves out the messages' sizes, so that a profile holds the connections alone.
bool s_printSizes = true;
// A run that never saw ready mirrors makes the figures meaningless.
bool s_timedOut = false;

// The draws come from the caller's generator, so a record depends on its id and on how many draws
// came before it. Record 40, for example, belongs to season 40 % 31 = 9. It gets one to three
// files, each of 1 to 2^30 - 1 bytes, because the upper bound is exclusive.
AbstractDownloadPersistentInfo snapshotRecord(qint64 id, QRandomGenerator& rng)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = 1;
    info.order = id;
    info.title = QStringLiteral("Episode %1 of season %2").arg(rng.bounded(900)).arg(id % 31);
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + rng.bounded(9000000), Qt::UTC);
    info.source.url = QUrl(QStringLiteral("https://media.example.org/e/%1").arg(id));
    info.destination.type = DdtFolder;
    info.destination.path = QStringLiteral("/home/user/Downloads/Shows");
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
    for (int f = 0, n = 1 + int(rng.bounded(3)); f < n; ++f) {
        AbstractDownloadFileInfo file;
        file.path = info.title + QStringLiteral(".part%1.mkv").arg(f);
        file.size = rng.bounded(1, 1 << 30);
        info.files.append(file);
    }
    return info;
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; with an
// even count the upper of the two middle values is returned.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// One connection from a new client module to its mirrors' readiness, in ms.
double connectToReady(const QString& name, bool cbor)
{
    // Each run gets a new module and a new socket, so no mirror starts with records from an
    // earlier run. They are built before the timer starts and stay out of the figure.
    auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), cbor ? 1 : 0, cbor, false,
        true, false, QtSocketAddress(name), QThread::currentThread());
    QElapsedTimer timer;
    timer.start();
    client->initialize(true);
    while (!client->isReady()) {
        // The server's parts live on this thread too, so this loop drives both ends of the
        // connection. Blocking here without handling events would keep the server from ever
        // answering.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (timer.elapsed() > 600000) {
            std::printf("no ready mirrors after 600 s\n");
            // The run's time is still returned and enters the median; the flag is what turns the
            // exit status to 1.
            s_timedOut = true;
            break;
        }
    }
    // Taken before the record count is checked and the client is shut down, so neither adds to the
    // time.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // A wrong count is only printed: the run still counts and the exit status does not change.
    if (client->processor->downloadsInfos->ids().size() != s_snapshotRecords)
        std::printf("the mirror holds %lld records\n", qlonglong(client->processor->downloadsInfos->ids().size()));
    client->initialize(false);
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each figure appear as soon as its line ends, even when the output goes
    // to a pipe or a file during a long run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // atoi gives 0 for text that is not a number, which the lower bound turns into 1 record.
    if (argc > 1)
        s_snapshotRecords = std::max(1, atoi(argv[1]));
    if (argc > 2)
        s_snapshotRuns = std::max(1, atoi(argv[2]));
    if (argc > 3)
        s_printSizes = atoi(argv[3]) != 0;
    QTemporaryDir runtime;
    // Set before any server or socket is created, so that whatever looks up the runtime directory
    // from here on finds this run's temporary one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    // Collects everything the core module is built from. It is filled completely, records
    // included, before the core is created further down.
    AppRemoteBackendPartsSources sources;
    sources.infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    sources.runTimeInfos = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    // Every mirror of the client must be answered before it is ready.
    sources.infos3 = QSharedPointer<RemoteDownloadsInfos3Keeper>::create();
    sources.scheduleRecords = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    sources.previewsInfos = QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    sources.settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    sources.allowedNetworkMonitor = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    sources.networkOnlineMonitor = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    sources.recentFolders = QSharedPointer<UiRecentFoldersInMemory>::create();
    fillEmptyEngineServices(sources);
    sources.buildAndAdd = QSharedPointer<ScriptedBuildAndAdd>::create();
    // The client's previews part, too, waits for the engine's answer.
    QTemporaryDir previewsDir;
    auto previewsDb = QSharedPointer<SqlDatabaseManager>::create(previewsDir.filePath("previews.sqlite"),
                                                                 QStringLiteral("snapshotpreviews"),
                                                                 QSharedPointer<QRecursiveMutex>::create());
    previewsDb->openDatabase();
    sources.itemsPreviews = QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(previewsDb);
    // The fixed seed gives the same records in every start with the same count, so the sizes and
    // times of two starts can be compared.
    QRandomGenerator rng(51);
    AbstractDownloadsInfosKeeper::InfosHash infos;
    AbstractDownloadsRunTimeInfosKeeper::InfosList runTime;
    // Ids run from 1 without gaps, and each record gets a run-time entry under the same id.
    for (qint64 id = 1; id <= s_snapshotRecords; ++id) {
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(snapshotRecord(id, rng)));
        runTime.append({id, AbstractDownloadRunTimeInfo()});
    }
    sources.infos->reset(infos);
    sources.runTimeInfos->reset(runTime);

    // The messages a user interface of each kind receives: one, the batches
    // of maps it asked for, or the batches of compact records.
    const char* kinds[] = {"whole", "in batches", "in compact batches"};
    for (int kind = 0; s_printSizes && kind < 3; ++kind) {
        LxIpcDownloadsInfosServer part(sources.infos);
        QList<QVariantHash> answers;
        // Connected before the request is processed, because the first answer must already be in
        // the list when the loop below looks at its last element.
        QObject::connect(&part, &QtAbstractLxIpcPart::sendLx, [&](const QVariantHash& hash) { answers.append(hash); });
        QVariantHash request {{"name", "downloadsInfos"}, {"reason", "allInfos"}};
        // The request grows with the kind: 0 sends the bare request, 1 adds the two batch keys,
        // and 2 keeps those and adds the records' form.
        if (kind > 0)
            request.insert({{"inBatches", true}, {"snapshot", 1}});
        if (kind > 1)
            request.insert("recordsForm", 1);
        part.processLx(request);
        // The batches after the first go out one per turn of the event loop.
        while (answers.constLast().contains("batch") && !answers.constLast().value("last").toBool())
            QCoreApplication::processEvents();
        // Both framings encode the same collected answers, so their sizes differ by the encoding
        // alone.
        for (bool cbor : {false, true}) {
            qint64 total = 0;
            qint64 largest = 0;
            for (const QVariantHash& answer : answers) {
                const qint64 bytes = QtAbstractSocketLxIpc::encode(answer, cbor).size();
                total += bytes;
                largest = std::max(largest, bytes);
            }
            std::printf("\"allInfos\" of %d records %s as %s: %lld messages, %lld bytes, the largest %lld\n",
                        s_snapshotRecords, kinds[kind], cbor ? "CBOR" : "QDataStream", qlonglong(answers.size()),
                        total, largest);
        }
    }

    // The engine's parts share this thread with the client, as in the figures before batches.
    const auto inEngine = [](const std::function<void()>& work) { work(); };
    // Runs the work at once on the calling thread. The creation and the shutdown of the core and
    // of both servers go through it, which makes it the one place that decides where they run.
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    inEngine([&] {
        // One core serves both framings; only the server module around it is built anew for each.
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(sources);
        core->initialize(true);
    });
    for (bool cbor : {false, true}) {
        // Each framing has a socket name of its own, so the second server does not depend on the
        // first one's name being free again.
        const QString name = QtLocalServerPath::userScopedName(cbor ? "snapshot-cbor" : "snapshot-stream");
        QSharedPointer<AppRemoteBackendServerModule> server;
        inEngine([&] {
            server = QSharedPointer<AppRemoteBackendServerModule>::create(
                core, cbor ? 1 : 0, cbor, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), true,
                false, nullptr);
            server->initialize(true);
        });
        QList<double> runs;
        // The connections are made one after another, so no two runs compete for the thread.
        for (int i = 0; i < s_snapshotRuns; ++i)
            runs.append(connectToReady(name, cbor));
        std::printf("%s: connection to ready mirrors, median of %d: %.1f ms (min %.1f, max %.1f)\n",
                    cbor ? "CBOR" : "QDataStream", s_snapshotRuns, median(runs), *std::min_element(runs.begin(), runs.end()),
                    *std::max_element(runs.begin(), runs.end()));
        inEngine([&] {
            server->initialize(false);
            // The shutdown may need turns of the event loop to finish. Without this wait the
            // server would be released while it is still ending.
            while (server->isInitializeRunning())
                QCoreApplication::processEvents();
            server.reset();
        });
    }
    inEngine([&] {
        // The core ends last, after both servers that were built on it are gone.
        core->initialize(false);
        core.reset();
    });
    return s_timedOut ? 1 : 0;
}
