// "generate DB [COUNT]" writes, untimed, a database of 100,000 (or COUNT) realistic download rows;
// "load DB [COUNT]" opens it in a fresh process through the table, the keepers and the
// downloads manager (its savers and run-time updater), and times it to the first full list of all ids
// sorted by title (the sorted view's first build). Prints the milliseconds (wall and processor time) and the
// resident memory per download. With ENGINESTART_TRACKER set it then builds
// the downloads' state tracker over the loaded keepers and prints its own
// memory per download and time; with ENGINESTART_EXIT_LOADED set it exits
// without tearing the engine down.
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadspersistentinfocompfunction.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/multithreadedsqldatabasemanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr int s_startRecords = 100000;

// Opened as the engine opens the library: a connection per thread, so that
// the table is read as it is at a user's start.
QSharedPointer<MultiThreadedSqlDatabaseManager> openStartDatabase(const QString& path)
{
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path, QStringLiteral("enginestart"));
    if (!db->openDatabase()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    return db;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

const char* const s_startWords[] = {"ubuntu", "report", "holiday", "video", "album", "backup", "release",
                                    "podcast", "dataset", "firmware", "lecture", "trailer", "manual", "photos"};
const char* const s_startHosts[] = {"downloads.example.com", "cdn.example.net", "mirror.example.org",
                                    "files.example.io", "media.example.tv"};
const char* const s_startExts[] = {"iso", "zip", "mp4", "pdf", "tar.gz", "mp3", "mkv", "exe"};

AbstractDownloadPersistentInfo startRecord(qint64 id, QRandomGenerator& rng)
{
    AbstractDownloadPersistentInfo info;
    info.uuid = QUuid::createUuid();
    info.moduleUid = QStringLiteral("downloadsweb");
    info.createdBy = 1;
    const QString ext = QLatin1String(s_startExts[rng.bounded(int(std::size(s_startExts)))]);
    info.title = QStringLiteral("%1 %2 %3.%4")
                     .arg(QLatin1String(s_startWords[rng.bounded(int(std::size(s_startWords)))]),
                          QLatin1String(s_startWords[rng.bounded(int(std::size(s_startWords)))]))
                     .arg(rng.bounded(100000))
                     .arg(ext);
    info.source.url = QUrl(QStringLiteral("https://%1/pub/%2/%3")
                               .arg(QLatin1String(s_startHosts[rng.bounded(int(std::size(s_startHosts)))]))
                               .arg(rng.bounded(1000))
                               .arg(QString(info.title).replace(QLatin1Char(' '), QLatin1Char('-'))));
    info.source.referer = QStringLiteral("https://www.example.com/page/%1").arg(rng.bounded(100000));
    info.destination = {DdtFolder, QStringLiteral("/home/user/Downloads"), QByteArray()};
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + rng.bounded(30000000), Qt::UTC);
    AbstractDownloadFileInfo file;
    file.path = info.title;
    file.size = rng.bounded(1, 1 << 30);
    file.flags = AbstractDownloadFileInfo::FileCreated;
    const bool finished = rng.bounded(3) != 0;
    file.sections = {AbstractDownloadFileSection{0, file.size, finished ? file.size : rng.bounded(file.size)}};
    info.files = {file};
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
    if (finished) {
        info.flags |= AbstractDownloadPersistentInfo::FlagFinished;
        info.finishedTime = info.creationTime.addSecs(rng.bounded(3600));
    }
    info.order = id;
    return info;
}

int generate(const QString& path, qint64 count = s_startRecords)
{
    QFile::remove(path);
    auto db = openStartDatabase(path);
    QRandomGenerator rng(20261217);
    AbstractDownloadsInfosKeeper::InfosHash infos;
    infos.reserve(count);
    qint64 batchParent = -1;
    for (qint64 id = 1; id <= count; ++id) {
        auto info = AbstractDownloadsInfosKeeper::InfoPtr::create(startRecord(id, rng));
        // One in ten a child of a batch: runs of ten children under one parent.
        if (id % 10 == 0) {
            if (batchParent < 0 || infos.value(batchParent)->rarelySet->childrenDownloadsIds.size() >= 10)
                batchParent = id - 1;
            if (batchParent != id) {
                info->parentDownloadId = batchParent;
                infos.value(batchParent)->rarelySet.edit().childrenDownloadsIds.append(id);
            }
        }
        infos.insert(id, info);
    }
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AbstractDownloadsSqlSerializer serializer(keeper, db, nullptr);
    keeper->reset(infos);
    serializer.save(keeper->ids());
    std::printf("%lld rows written to %s\n", qint64(keeper->ids().size()), qPrintable(path));
    return 0;
}

int load(const QString& path, qint64 expected = s_startRecords)
{
    const qint64 rssBefore = residentKiB();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    auto db = openStartDatabase(path);
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    auto serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(infos, db, nullptr);
    // Connected first, so it runs before the updater's pass over the records.
    qint64 loadedAt = 0;
    QObject::connect(infos.data(), &AbstractDownloadsInfosKeeper::reseted, infos.data(),
                     [&] { loadedAt = timer.elapsed(); });
    auto modules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(modules);
    auto auth = QSharedPointer<AbstractDownloadsAuthManager>::create();
    auto ssl = QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager>::create();
    auto builder = QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, auth, ssl, nullptr);
    auto fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    // Its constructor loads every record, then the updater passes over them.
    AbstractDownloadsManager manager(QSharedPointer<AbstractDownloadsPack>::create(), tools, serializer, infos,
                                     runTime, builder, fileThreads, auth, ssl, nullptr, nullptr, nullptr, nullptr);
    const qint64 resetDoneAt = timer.elapsed();

    // The engine's memory: the view below is the window's, told apart.
    const qint64 rssAfter = residentKiB();
    const auto lessThan = abstractDownloadsPeristentInfoCompFunction({AdpiSortByTitle, 0});
    // The list by title is the product's own sorted view's first build, as a
    // window sorted by title makes it.
    auto view = std::make_unique<AbstractDownloadsSortedPersistentInfos>(
        infos, runTime, nullptr, nullptr, false, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByTitle, 0},
        nullptr, 0);
    QList<qint64> sortedIds;
    sortedIds.reserve(view->count());
    for (const AbstractDownloadsSortedPersistentInfos::Item& item : view->items())
        sortedIds.append(item.id);
    const qint64 ms = timer.elapsed();
    const qint64 cpuMs = qint64(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const qint64 viewKiB = residentKiB() - rssAfter;
    view.reset();
    std::fprintf(stderr, "table and keeper %lld ms, updater pass %lld ms, sort %lld ms (the view %lld KiB)\n",
                 loadedAt, resetDoneAt - loadedAt, ms - resetDoneAt, viewKiB);
    {
        // Untimed: the list is in the comparator's order.
        const auto locker = infos->readLock();
        for (qsizetype i = 1; i < sortedIds.size(); ++i) {
            if (lessThan(*infos->infoRefNoLock(sortedIds[i]).info(), *infos->infoRefNoLock(sortedIds[i - 1]).info())) {
                std::fprintf(stderr, "not in title order at %lld\n", qint64(i));
                return 3;
            }
        }
    }
    const double perDownload = sortedIds.isEmpty() ? 0 : double(rssAfter - rssBefore) * 1024 / sortedIds.size();
    std::printf("downloads %lld ms %lld cpu_ms %lld bytes_per_download %.0f rss_growth_kib %lld\n",
                qint64(sortedIds.size()), ms, cpuMs, perDownload, rssAfter - rssBefore);
    // The state tracker the application keeps beside the keepers, measured
    // on its own after the start's figures.
    std::unique_ptr<AbstractDownloadsTracker> tracker;
    if (qEnvironmentVariableIsSet("ENGINESTART_TRACKER")) {
        const qint64 rssBeforeTracker = residentKiB();
        QElapsedTimer trackerTimer;
        trackerTimer.start();
        tracker = std::make_unique<AbstractDownloadsTracker>(infos, runTime, nullptr, nullptr);
        const qint64 trackerMs = trackerTimer.elapsed();
        const double trackerPerDownload =
            sortedIds.isEmpty() ? 0 : double(residentKiB() - rssBeforeTracker) * 1024 / sortedIds.size();
        std::printf("tracker_bytes_per_download %.0f tracker_ms %lld\n", trackerPerDownload, trackerMs);
    }
    // For a heap profiler: what the settled engine holds stays unfreed, as leaked.
    if (qEnvironmentVariableIsSet("ENGINESTART_EXIT_LOADED")) {
        std::fflush(stdout);
        std::exit(sortedIds.size() == expected ? 0 : 1);
    }
    return sortedIds.size() == expected ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("generate"))
        return generate(args.at(2));
    if (args.size() == 4 && args.at(1) == QLatin1String("generate") && args.at(3).toLongLong() >= 0)
        return generate(args.at(2), args.at(3).toLongLong());
    if (args.size() == 3 && args.at(1) == QLatin1String("load"))
        return load(args.at(2));
    if (args.size() == 4 && args.at(1) == QLatin1String("load") && args.at(3).toLongLong() >= 0)
        return load(args.at(2), args.at(3).toLongLong());
    std::fprintf(stderr, "usage: enginestart generate DB [COUNT] | load DB [COUNT]\n");
    return 2;
}
