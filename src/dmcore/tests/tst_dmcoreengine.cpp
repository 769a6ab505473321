/*
 * Runs the whole engine over a temporary home: it downloads a served file, compares the content on
 * disk, stops the engine and then checks the stored record and the order of the logged steps. A
 * second engine over the same home shows that records and ids survive a restart. Work on the
 * engine's objects is handed to the network thread, while the test thread waits for signals or
 * polls the records.
 */
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTest>

#include "appdataaccesshelper.h"
#include "appnetworkcore.h"
#include "commonappcorehelper.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

namespace {

// Two bits that must both be set, so callers compare the masked flags with the whole mask; a mere
// non-zero test would accept either bit alone.
constexpr quint64 FinishedFinal = 0x3;

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The fixed seed yields the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(40);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

DmCoreEngineHost::Options engineOptions(const EngineHome& home, const QString& modulesFolder, const QUrl& reports)
{
    DmCoreEngineHost::Options options;
    options.programDir = home.dir.filePath("program");
    options.modulesFolder = modulesFolder;
    options.errorsReportUrl = reports;
    return options;
}

// Builds a download of the URL through the engine's own creation path and
// starts it once it is added; the id of the new download.
qint64 addDownload(DmCoreEngineHost& host, const QUrl& url, qint64 jobId)
{
    const auto& e = *host.dmCore()->m_downloadsModule;
    qint64 id = -1;
    // Created before the job is, so an early signal is not missed.
    QSignalSpy added(e.m_downloadsManager.data(), &AbstractDownloadsManager::added);
    host.runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        // Connected before create() below, so the result cannot slip by. The job id check leaves
        // other jobs' results alone, and add() then leads to the manager's added signal.
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna, jobId](qint64 job) {
            if (job == jobId)
                bna->add(job, false);
        });
        AbstractNewDownloadsRequestJob job;
        job.id = jobId;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = url;
        job.request.downloads.append(info);
        bna->create(job);
    });
    // wait() may report a timeout although the signal was recorded before it began, so the spy's
    // list is looked at as well.
    if (!added.wait(20000) && added.isEmpty())
        return -1;
    id = added.first().first().value<QList<qint64>>().value(0, -1);
    host.runInNetworkThread([&] { e.m_downloadsManager->doDownloadCommand(id, AdcStart); });
    return id;
}

// A record that does not exist counts as having no flags, so polling for the final state goes on
// instead of failing.
quint64 recordFlags(const DmCoreDownloadsModule& e, qint64 id)
{
    return e.m_infosKeeper->contains(id) ? e.m_infosKeeper->info(id).flags : 0;
}

// The stored records, read by a connection of the test's own.
QHash<qint64, quint64> storedFlags(const QString& databasePath)
{
    QHash<qint64, quint64> flags;
    {
        // The inner scope destroys the query and the connection before removeDatabase, which Qt
        // requires. If the file cannot be opened, the result stays empty and the caller's flag
        // comparison fails.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_dmcoreengine");
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec("SELECT id, flags FROM downloads");
            while (query.next())
                flags.insert(query.value(0).toLongLong(), query.value(1).toULongLong());
        }
    }
    QSqlDatabase::removeDatabase("tst_dmcoreengine");
    return flags;
}

int indexOf(const QStringList& lines, const QString& text, int from = 0)
{
    // Only the end of a line is compared, so whatever the log puts in front does not matter.
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).endsWith(text))
            return i;
    }
    return -1;
}

} // namespace

class TstDmCoreEngine : public QObject
{
    Q_OBJECT
private slots:
    void engineRunsWhole();
};

void TstDmCoreEngine::engineRunsWhole()
{
    TestLogCapture log;
    EngineHome home;
    WwwTestServer server;
    const QByteArray data = randomBytes(8 * 1024 * 1024);
    server.serveFile("/big.bin", data);

    qint64 id = -1;
    QString databasePath;
    {
        auto host = makeEngineHost(engineOptions(home, qEnvironmentVariable("VLT_BIN_DIR"), QUrl(server.url("/r"))));
        QVERIFY(host);
        databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
        QVERIFY(host->startEngine());
        // Refers to a module that is gone after stopEngine(), so it must not be used past that
        // call.
        const auto& e = *host->dmCore()->m_downloadsModule;
        QCOMPARE(e.thread()->objectName(), QString("Network thread"));

        id = addDownload(*host, QUrl(server.url("/big.bin")), 1);
        QVERIFY(id > 0);
        // The record is updated in the network thread, so the state is polled, for up to 60
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT((recordFlags(e, id) & FinishedFinal) == FinishedFinal, 60000);
        QVERIFY2(!e.m_infosKeeper->info(id).lastError.isError(), e.m_infosKeeper->info(id).lastError.description.c_str());
        QFile file(e.m_infosKeeper->info(id).filePath(0, true));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The tuners chose the user's downloads folder.
        QVERIFY2(file.fileName().startsWith(home.downloadsFolder()), qPrintable(file.fileName()));
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        QVERIFY(host->stopEngine());
        QVERIFY(!host->dmCore()->m_downloadsModule && !host->dmCore()->m_miscDiskTasksModule);
    }
    // Read after the host is destroyed, so this proves what reached the database file, not what
    // the engine held in memory.
    QCOMPARE(storedFlags(databasePath).value(id) & FinishedFinal, FinishedFinal);

    QStringList lines;
    const int volumes = int(QStorageInfo::mountedVolumes().size());
    // Each try fetches the log anew, so the checks below work on a list that already holds the
    // last step.
    QTRY_VERIFY([&] {
        lines = log.lines();
        return indexOf(lines, "[DmCoreModule]: initializeSelfAfter(0) finished") >= 0;
    }());
    // Steps with 1 belong to the start and those with 0 to the stop. Downloads start before the
    // disk tasks and stop after them.
    const QStringList steps = {"[DmCoreModule]: initializeSelfBefore(1) started",
                               "[DmCoreDownloadsModule]: initialize(1) started",
                               "[DmCoreDownloadsModule]: initialize(1) finished",
                               "[DmCoreMiscDiskTasksModule]: initialize(1) started",
                               "[QtMountedVolumesLogger]: known mounted volumes:",
                               "[DmCoreMiscDiskTasksModule]: initialize(1) finished",
                               "[DmCoreModule]: initializeSelfAfter(1) started",
                               "[DmCoreModule]: initializeSelfAfter(1) finished",
                               "[DmCoreModule]: initializeSelfBefore(0) started",
                               "[DmCoreMiscDiskTasksModule]: initialize(0) finished",
                               "[DmCoreDownloadsModule]: initialize(0) started",
                               "[DmCoreDownloadsModule]: initialize(0) finished",
                               "[DmCoreModule]: initializeSelfAfter(0) finished"};
    int at = 0;
    for (const QString& step : steps) {
        // Searching on from the previous match enforces the order and allows other lines in
        // between.
        at = indexOf(lines, step, at);
        QVERIFY2(at >= 0, qPrintable(step));
    }
    const int list = indexOf(lines, "[QtMountedVolumesLogger]: known mounted volumes:");
    const int listEnd = indexOf(lines, "[DmCoreMiscDiskTasksModule]: initialize(1) finished");
    // The heading passes the filter too, hence the 1, and each volume takes five lines: three
    // volumes make 16.
    QCOMPARE(int(lines.mid(list, listEnd - list).filter("[QtMountedVolumesLogger]: ").size()), 1 + 5 * volumes);

    // A second start over the same file hands out ids above the stored ones.
    auto host = makeEngineHost(engineOptions(home, qEnvironmentVariable("VLT_BIN_DIR"), QUrl()));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    QVERIFY(host->dmCore()->m_downloadsModule->m_infosKeeper->contains(id));
    // The counter must already be past the stored id, or a new download would be given an id in
    // use.
    QVERIFY(host->networkCore()->m_nextDownloadId->load() > id);
    QVERIFY(host->stopEngine());
}

QTEST_GUILESS_MAIN(TstDmCoreEngine)
#include "tst_dmcoreengine.moc"
