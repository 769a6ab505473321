// Fills the real keepers, downloads manager and sorted view with n queued
// downloads (mostly waiting and allowed, a tenth finished, some parents with
// hidden children, 20 running test downloads on five servers) and times one
// auto-start pass as processDownloads runs it, snapshot and decision, without
// sending its commands: the median of 20 passes, each after a reset of the
// bound, following a warm-up. Prints n, milliseconds and the growth ratios,
// warm (the queue still in the caches from the pass before) and cold (the
// caches swept first, as in the program, where passes run seconds apart).
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsserializer.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "testdownloadsmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int s_passBenchRuns = 20;
constexpr int s_passBenchRunning = 20;

// The records live in a hash; nothing is written anywhere.
class PassBenchSerializer : public AbstractDownloadsSerializer
{
public:
    using AbstractDownloadsSerializer::AbstractDownloadsSerializer;
    AbstractDownloadsInfosKeeper::InfosHash records;
    void loadAll() override
    {
        // Fills the keeper before announcing the load, so whatever answers loadedAll finds the
        // records in place. The hash has to be complete before anything calls this.
        m_infos->reset(records);
        emit loadedAll(false);
    }

protected:
    void saveInfos(QList<qint64>) override {}
    void removeInfos(QList<qint64>) override {}
};

// Builds a download with one file of 10,000,000 + id bytes in a single section. With 0x2 in flags
// the section is complete; otherwise it holds id % 1000 bytes, so id 1234 has 234 of its
// 10,001,234 bytes.
AbstractDownloadPersistentInfo passBenchRecord(qint64 id, quint64 flags, const QUrl& url)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadsprobe");
    info.createdBy = 1;
    info.flags = flags;
    info.source.url = url;
    info.title = QStringLiteral("download %1").arg(id);
    info.priority = 10;
    AbstractDownloadFileInfo file;
    file.path = QStringLiteral("file%1.bin").arg(id);
    file.size = 10'000'000 + id;
    file.sections = {{0, file.size, (flags & 0x2) ? file.size : id % 1000}};
    info.files = {file};
    return info;
}

// Larger than any processor cache here: walking it evicts the queue.
void passBenchSweepCaches()
{
    // Static, so the 256 MiB are allocated and filled once, within the program's first sweep; that
    // falls in a run 1, whose time passBenchRun drops.
    static std::vector<unsigned char> sweep(std::size_t(256) << 20, 1);
    // Volatile, so the compiler has to keep the loop whose sum ends up here.
    static volatile unsigned sink = 0;
    unsigned sum = 0;
    // One touch every 64 bytes reaches each cache line of that size without paying for every byte:
    // 4,194,304 steps.
    for (std::size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<unsigned char>(sweep[i] + 1);
        sum += sweep[i];
    }
    sink = sink + sum;
}

struct PassBenchTimes
{
    double warm = 0;
    double cold = 0;
};

// Sorts its own copy. An even count gives the upper of the two middle values: 20 passes give index
// 10, the eleventh smallest. The list must not be empty.
double passBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

PassBenchTimes passBenchRun(int n)
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    auto pack = QSharedPointer<AbstractDownloadsPack>::create();
    auto modules = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    modules->addModule(QSharedPointer<TestDownloadsModule>::create());
    modules->onFinishedAddingModules();
    auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(modules);
    auto builder = QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, nullptr, nullptr, nullptr);
    auto serializer = QSharedPointer<PassBenchSerializer>::create(infos);
    auto fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    auto locks = QSharedPointer<DownloadsLocksManager>::create();
    auto storages = QSharedPointer<QtForbiddenStoragesManager>::create();

    // Ids 1..20 run; every 100th download is a parent of five hidden children.
    for (qint64 id = 1; id <= n; ++id) {
        // A parent's turn has already inserted its children; an ordinary record here would replace
        // the child and lose its link to the parent.
        if (serializer->records.contains(id))
            continue;
        const bool runs = id <= s_passBenchRunning;
        // id % 5 spreads the running downloads over ports 8081 to 8085, four on each: id 7 goes to
        // 8083, id 20 to 8081.
        const QUrl url = runs ? QUrl(QStringLiteral("test://dsd:%1/r%2?size=100g&from=2m&to=100k&interval=3s")
                                         .arg(8081 + id % 5)
                                         .arg(id))
                              : QUrl(QStringLiteral("https://host%1.example/file%2.bin").arg(id % 50).arg(id));
        // 0x4 is set on every record, and 0x1 is left out for ids divisible by three: 21 gets 0x4,
        // 22 gets 0x5. Of the ids that don't run, multiples of ten then get all three bits, so 30
        // ends with 0x7.
        quint64 flags = 0x4 | ((id % 3 == 0) ? 0 : 0x1);
        if (!runs && id % 10 == 0)
            flags = 0x1 | 0x2 | 0x4;
        if (runs)
            flags = 0x1 | 0x4;
        auto info = passBenchRecord(id, flags, url);
        // Parents are 101, 201 and so on; id 1 runs and is passed over. Parent 101 takes 102 to
        // 106. The bound on id + 5 keeps children within n, so n = 1000 has nine parents and 45
        // children.
        if (!runs && id % 100 == 1 && id + 5 <= n) {
            for (qint64 child = id + 1; child <= id + 5; ++child) {
                auto childInfo = passBenchRecord(child, 0x1 | 0x4, url);
                childInfo.createdBy = 0;
                childInfo.parentDownloadId = id;
                info.rarelySet.edit().childrenDownloadsIds.append(child);
                serializer->records.insert(child, AbstractDownloadsInfosKeeper::InfoPtr::create(childInfo));
            }
        }
        // The keeper's record is a copy of info, so the list of children has to be finished before
        // this insert.
        serializer->records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
    }
    // Made only after the records are filled in, as the manager loads them through the serializer.
    auto manager = QSharedPointer<AbstractDownloadsManager>::create(pack, tools, serializer, infos, runTime, builder,
                                                                   fileThreads, nullptr, nullptr, locks, nullptr,
                                                                   nullptr, nullptr);
    AbstractDownloadsIsAutoStartAllowedManager allowance(infos, runTime, locks, nullptr, storages, nullptr);
    for (qint64 id = 1; id <= s_passBenchRunning; ++id)
        manager->doDownloadCommand(id, AdcStart);
    // A shortfall only warns: the figures are still printed, but for fewer running downloads than
    // the bench means to have.
    if (pack->runningDownloadsIds().size() != s_passBenchRunning)
        std::fprintf(stderr, "warning: %d running instead of %d\n", int(pack->runningDownloadsIds().size()),
                     s_passBenchRunning);
    auto view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
        infos, runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
        AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
    AbstractDownloadsAutoStartManager autoStart(manager, infos, view, runTime, nullptr, nullptr, locks, nullptr, nullptr,
                                                storages, modules);
    AbstractDownloadsAutoStartManager::Settings settings;
    // Half of the 20 downloads started above, so the passes work with more running than this
    // setting names.
    settings.maxDownloads = 10;
    autoStart.setSettings(settings);

    QList<double> warm, cold;
    std::size_t decided = 0;
    // 42 runs: even ones are warm, odd ones cold. Runs 0 and 1 are dropped as the warm-up, which
    // leaves 20 of each. A warm run follows a cold one, whose pass has just brought the queue back
    // into the caches.
    for (int run = 0; run <= 2 * s_passBenchRuns + 1; ++run) {
        const bool swept = run % 2 == 1;
        if (swept)
            passBenchSweepCaches();
        // Like the sweep, done before the clock starts, so that its cost stays out of the figure.
        autoStart.resetProcessingBound();
        QElapsedTimer clock;
        clock.start();
        auto snapshot = autoStart.pass().buildSnapshot();
        const auto decision = autoStart.pass().decide(snapshot);
        // Handing the snapshot back is part of the timed pass. The decision is still read below,
        // so it must not refer into the snapshot.
        autoStart.pass().recycle(std::move(snapshot));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        decided += std::size_t(decision.toStart.size() + decision.toQuery.size() + decision.toStopIds.size());
        if (run > 1)
            (swept ? cold : warm).append(ms);
    }
    // Summed over all the runs, warm-up included; zero means the times are those of passes with no
    // work to hand out.
    if (decided == 0)
        std::fprintf(stderr, "warning: the passes decided nothing\n");
    // The test downloads are told to stop while the manager and the keepers they use still exist;
    // these go when the function returns.
    for (qint64 id = 1; id <= s_passBenchRunning; ++id)
        manager->doDownloadCommand(id, AdcStop);
    return {passBenchMedian(warm), passBenchMedian(cold)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QtAppDefaultLogger::initialize(true);
    QtAppDefaultLogger::instance()->setVerbosityLevel(1);
    // Sizes on the command line, to profile one of them.
    QList<int> sizes = {1000, 10000, 100000};
    // Given sizes replace the default ones. Each should be at least 20, since passBenchRun starts
    // ids 1 to 20 whatever n is.
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
    }
    // A warm time of 0 marks that no size came before, so the first line has no ratios. Later ones
    // divide by the size before: 0.5 ms followed by 6 ms prints 12.00, where ten times the
    // downloads at linear cost would give about 10.
    PassBenchTimes previous;
    for (int n : std::as_const(sizes)) {
        const PassBenchTimes t = passBenchRun(n);
        if (previous.warm > 0)
            std::printf("n %d: warm %.3f ms (ratio %.2f), cold %.3f ms (ratio %.2f)\n", n, t.warm,
                        t.warm / previous.warm, t.cold, t.cold / previous.cold);
        else
            std::printf("n %d: warm %.3f ms, cold %.3f ms\n", n, t.warm, t.cold);
        // Shows each size's line at once even through a pipe, as the next size may take far
        // longer.
        std::fflush(stdout);
        previous = t;
    }
    QtAppDefaultLogger::initialize(false);
    return 0;
}
