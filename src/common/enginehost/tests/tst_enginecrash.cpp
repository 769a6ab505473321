#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include "tst_enginecrash_database.h"
#include "tst_enginecrash_runner.h"
#include "loopbackservicesaddress.h"
#include "wwwtestserver.h"

namespace {

constexpr int FileCount = 10;
// Bytes per 10 ms tick and connection: a run lasts a few seconds.
constexpr qint64 ServeRate = 24 * 1024;
constexpr quint64 RecordFinishedFinal = 0x3;
constexpr int SaveIntervalMs = 300;

QByteArray randomBytes(QRandomGenerator& generator, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

// Where the kills fall: how many matching markers each kill lets pass.
struct KillPoints
{
    int transferBytes[2] = {1, 1};
    int moveMarkers = 0;
    int databaseWrites = 0;

    static KillPoints draw(quint32 seed)
    {
        QRandomGenerator generator(seed);
        KillPoints points;
        // Ten downloads print some forty byte markers a second: a few keep the
        // kill inside the transfers.
        points.transferBytes[0] = generator.bounded(1, 6);
        points.transferBytes[1] = generator.bounded(1, 6);
        points.moveMarkers = generator.bounded(0, 4);
        points.databaseWrites = generator.bounded(0, 6);
        return points;
    }
};

// The served files, the data folder, the download folder and the folder the
// finished files move to: on another file system when /dev/shm is one, so
// that the move copies and a kill can cut it mid-file.
struct CrashRig
{
    QTemporaryDir dir;
    std::unique_ptr<QTemporaryDir> shm;
    WwwTestServer server;
    QList<QByteArray> files;

    CrashRig()
    {
        QRandomGenerator generator(41);
        for (int i = 0; i < FileCount; ++i) {
            files.append(randomBytes(generator, 2 * 1024 * 1024 + generator.bounded(2 * 1024 * 1024)));
            server.serveFile(path(i), files.last(), ServeRate);
        }
        // The engine holds transfers back until the services address says the
        // machine is online: the same loopback server answers for it.
        server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
        LoopbackServicesAddress::writeSetting(dataFolder() + "/settings.ini", server.url("/"));
        if (QStorageInfo("/dev/shm").isValid() && QStorageInfo("/dev/shm").device() != QStorageInfo(dir.path()).device())
            shm = std::make_unique<QTemporaryDir>("/dev/shm/tst_enginecrash-XXXXXX");
        // Kept for a look after a failure with VLT_ENGINECRASH_KEEP=1.
        const bool keep = !qEnvironmentVariableIsEmpty("VLT_ENGINECRASH_KEEP");
        dir.setAutoRemove(!keep);
        if (shm)
            shm->setAutoRemove(!keep);
    }
    static QByteArray path(int i) { return "/file" + QByteArray::number(i) + ".bin"; }
    static QString fileName(int i) { return QString::fromLatin1(path(i).mid(1)); }
    QString home() const { return dir.filePath("home"); }
    QString dataFolder() const { return dir.filePath("data"); }
    QString downloadFolder() const { return dir.filePath("downloads"); }
    QString moveFolder() const { return shm ? shm->path() : dir.filePath("moved"); }
    bool moveCopies() const { return bool(shm); }

    QStringList arguments(bool add) const
    {
        QStringList arguments;
        if (add)
            arguments << "--add";
        // Saves of progress fall within a few seconds' run.
        arguments << "--save-interval" << QString::number(SaveIntervalMs) << "--log";
        arguments << "--move-to" << moveFolder() << dataFolder() << downloadFolder();
        for (int i = 0; add && i < FileCount; ++i)
            arguments << QString::fromLatin1(server.url(path(i)));
        return arguments;
    }
    std::unique_ptr<EngineGetProcess> run(bool add) const
    {
        return std::make_unique<EngineGetProcess>(home(), arguments(add));
    }
};

bool isPositiveBytes(const QByteArrayList& words)
{
    return words.value(0) == "bytes" && words.value(2).toLongLong() > 0;
}

// During transfers: once bytes have arrived and a save has followed them,
// `count` more byte markers pass before the kill. When the transfers end
// before that, the kill falls at the first move, while the last ones finish.
// False when the run ended first.
bool killDuringTransfer(EngineGetProcess& run, int count)
{
    // Progress in the file: two whole saves after bytes were seen, since the
    // first may have begun before them. A record's "db-written" is not enough:
    // a save of several records commits them together at its end.
    if (!run.waitFor(isPositiveBytes) || !run.waitForMarker("db-saved") || !run.waitForMarker("db-saved"))
        return false;
    const auto byteOrMove = [](const QByteArrayList& words) {
        return isPositiveBytes(words) || words.value(0) == "move-started";
    };
    for (int i = 0; i < count && run.lines().last().split(' ').value(0) != "move-started"; ++i) {
        if (!run.waitFor(byteOrMove))
            return false;
    }
    run.kill();
    return true;
}

// Mid-file when the move copies; right after its start when it renames.
bool killDuringMove(EngineGetProcess& run, int count, bool copies)
{
    const auto moveMarker = [copies](const QByteArrayList& words) {
        if (copies)
            return words.value(0) == "move-progress" && words.value(2).toLongLong() > 0
                && words.value(2).toLongLong() < words.value(3).toLongLong();
        return words.value(0) == "move-started";
    };
    for (int i = 0; i <= count; ++i) {
        if (!run.waitFor(moveMarker, 60000))
            return false;
    }
    run.kill();
    return true;
}

bool killDuringSave(EngineGetProcess& run, int count)
{
    for (int i = 0; i <= count; ++i) {
        if (!run.waitForMarker("db-write"))
            return false;
    }
    run.kill();
    return true;
}

// The stored bytes of the downloads the run went on with, as it printed them at
// its start. One that finishes before it counts any bytes was whole already;
// one that goes on and finishes in the same run did resume from them.
QHash<qint64, qint64> storedPartialBytes(const QByteArrayList& lines)
{
    QHash<qint64, qint64> stored;
    QSet<qint64> counted;
    for (const QByteArray& line : lines) {
        const QByteArrayList words = line.split(' ');
        const qint64 id = words.value(1).toLongLong();
        if (words.value(0) == "stored" && words.value(2).toLongLong() > 0)
            stored.insert(id, words.value(2).toLongLong());
        if (words.value(0) == "bytes")
            counted.insert(id);
        if (words.value(0) == "finished" && !counted.contains(id))
            stored.remove(id);
    }
    return stored;
}

// The first count of bytes the run printed for the download.
qint64 firstBytes(const QByteArrayList& lines, qint64 id)
{
    for (const QByteArray& line : lines) {
        const QByteArrayList words = line.split(' ');
        if (words.value(0) == "bytes" && words.value(1).toLongLong() == id)
            return words.value(2).toLongLong();
    }
    return -1;
}

// The address path of each stored download, as the run printed it at its start.
QHash<qint64, QByteArray> storedPaths(const QByteArrayList& lines)
{
    QHash<qint64, QByteArray> paths;
    for (const QByteArray& line : lines) {
        const QByteArrayList words = line.split(' ');
        if (words.value(0) == "stored")
            paths.insert(words.value(1).toLongLong(), words.value(3));
    }
    return paths;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct StoredState
{
    QString integrity;
    QHash<QString, int> urls;
    int records = 0;
    int unfinished = 0;
    int elsewhere = 0;
    int leftovers = 0;
};

StoredState readStoredState(const QString& databasePath, const QString& moveFolder)
{
    StoredState state;
    readEngineDatabase(databasePath, [&](QSqlQuery& query) {
        query.exec("PRAGMA integrity_check");
        if (query.next())
            state.integrity = query.value(0).toString();
        query.exec("SELECT url, flags, destinationPath FROM downloads");
        while (query.next()) {
            ++state.records;
            ++state.urls[query.value(0).toString()];
            if ((query.value(1).toULongLong() & RecordFinishedFinal) != RecordFinishedFinal)
                ++state.unfinished;
            if (QDir::cleanPath(query.value(2).toString()) != QDir::cleanPath(moveFolder))
                ++state.elsewhere;
        }
        for (const char* table : {"downloadsLocks", "moveDownloadsFilesTasks", "moveFilesTasks"}) {
            query.exec(QString("SELECT COUNT(*) FROM %1").arg(table));
            if (query.next())
                state.leftovers += query.value(0).toInt();
        }
    });
    return state;
}

} // namespace

class TstEngineCrash : public QObject
{
    Q_OBJECT
private slots:
    void killsLeaveNothingBehind_data();
    void killsLeaveNothingBehind();
};

void TstEngineCrash::killsLeaveNothingBehind_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("first markers") << quint32(0);
    const QByteArray fromEnvironment = qgetenv("VLT_ENGINECRASH_SEED");
    if (!fromEnvironment.isEmpty()) {
        QTest::newRow(qPrintable(QString("seed %1").arg(fromEnvironment.toUInt()))) << fromEnvironment.toUInt();
        return;
    }
    // One drawn row keeps ctest's run short; a hunt for faults asks for more.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("VLT_ENGINECRASH_ROUNDS"));
    for (int i = 0; i < rounds; ++i) {
        const quint32 seed = QRandomGenerator::global()->generate() | 1;
        QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
}

// Killed twice during transfers, once during the move to the second folder
// and once during a save, started again after each kill: the last run ends
// with every file whole at its final place and nothing else left.
void TstEngineCrash::killsLeaveNothingBehind()
{
    QFETCH(quint32, seed);
    const KillPoints points = seed ? KillPoints::draw(seed) : KillPoints();
    qInfo("kill points of seed %u (repeat with VLT_ENGINECRASH_SEED=%u): transfers %d, %d; move %d; save %d", seed,
          seed, points.transferBytes[0], points.transferBytes[1], points.moveMarkers, points.databaseWrites);
    CrashRig rig;
    QVERIFY(rig.dir.isValid());
    qInfo("folders: %s and %s", qPrintable(rig.dir.path()), qPrintable(rig.moveFolder()));

    // Every run after a kill goes on from the stored bytes of its unfinished
    // downloads (no count below them), and one it asks the server for again
    // asks for the rest, with a range.
    int runsWithStoredBytes = 0;
    int rangedResumes = 0;
    QByteArrayList storedLines;
    const auto checkResumed = [&](const EngineGetProcess& run, qsizetype requestsBefore) {
        const QHash<qint64, qint64> partial = storedPartialBytes(run.lines());
        storedLines.append("run:");
        for (const QByteArray& line : run.lines())
            if (line.startsWith("stored ") || line.startsWith("finished ") || line.startsWith("db-"))
                storedLines.append(line);
        runsWithStoredBytes += partial.isEmpty() ? 0 : 1;
        const QHash<qint64, QByteArray> paths = storedPaths(run.lines());
        const QList<WwwTestServer::Request> requests = rig.server.requests().mid(requestsBefore);
        for (auto it = partial.cbegin(); it != partial.cend(); ++it) {
            // A file whose bytes were all on disk already is finished without a request.
            bool fetched = false, ranged = false;
            for (const auto& request : requests) {
                if (request.method != "GET" || request.path != paths.value(it.key()))
                    continue;
                fetched = true;
                ranged = ranged || request.rangeFirst > 0;
            }
            if (fetched && !ranged) {
                qWarning("download %lld (%s) asked again from its start", it.key(), paths.value(it.key()).constData());
                return false;
            }
            rangedResumes += fetched ? 1 : 0;
        }
        for (auto it = partial.cbegin(); it != partial.cend(); ++it) {
            const qint64 first = firstBytes(run.lines(), it.key());
            if (first >= 0 && first < it.value())
                return false;
        }
        return true;
    };
    {
        // Every URL is added (and so stored) before the first kill.
        auto run = rig.run(true);
        for (int i = 0; i < FileCount; ++i)
            QVERIFY2(run->waitForMarker("added"), run->lines().join('\n').constData());
        QVERIFY2(killDuringTransfer(*run, points.transferBytes[0]), run->lines().join('\n').constData());
    }
    {
        const qsizetype requestsBefore = rig.server.requests().size();
        auto run = rig.run(false);
        QVERIFY2(killDuringTransfer(*run, points.transferBytes[1]), run->lines().join('\n').constData());
        QVERIFY2(checkResumed(*run, requestsBefore), run->lines().join('\n').constData());
    }
    {
        const qsizetype requestsBefore = rig.server.requests().size();
        auto run = rig.run(false);
        QVERIFY2(killDuringMove(*run, points.moveMarkers, rig.moveCopies()), run->lines().join('\n').constData());
        QVERIFY2(checkResumed(*run, requestsBefore), run->lines().join('\n').constData());
    }
    {
        const qsizetype requestsBefore = rig.server.requests().size();
        auto run = rig.run(false);
        QVERIFY2(killDuringSave(*run, points.databaseWrites), run->lines().join('\n').constData());
        QVERIFY2(checkResumed(*run, requestsBefore), run->lines().join('\n').constData());
    }
    {
        const qsizetype requestsBefore = rig.server.requests().size();
        auto run = rig.run(false);
        QVERIFY2(run->finishes(60000), run->lines().join('\n').constData());
        QVERIFY2(checkResumed(*run, requestsBefore), run->lines().join('\n').constData());
    }
    QVERIFY2(runsWithStoredBytes > 0,
             ("no run found stored progress to resume from:\n" + storedLines.join('\n')).constData());
    // Kills that all fell after the transfers leave no partial file to fetch the rest of.
    qInfo("downloads resumed with a range: %d", rangedResumes);

    QStringList expectedNames;
    for (int i = 0; i < FileCount; ++i) {
        expectedNames.append(CrashRig::fileName(i));
        QFile file(QDir(rig.moveFolder()).filePath(CrashRig::fileName(i)));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QVERIFY2(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                     == QCryptographicHash::hash(rig.files.at(i), QCryptographicHash::Sha256),
                 qPrintable(file.fileName()));
    }
    expectedNames.sort();
    // Named in full: a leftover's name tells which step left it.
    const QStringList moved = entries(rig.moveFolder());
    QVERIFY2(moved == expectedNames, qPrintable("moved: " + moved.join(' ')));
    const QStringList left = entries(rig.downloadFolder());
    QVERIFY2(left.isEmpty(), qPrintable("left: " + left.join(' ')));

    const StoredState state = readStoredState(QDir(rig.dataFolder()).filePath("db.sqlite"), rig.moveFolder());
    QCOMPARE(state.integrity, QString("ok"));
    QCOMPARE(state.records, FileCount);
    for (int i = 0; i < FileCount; ++i)
        QCOMPARE(state.urls.value(QString::fromLatin1(rig.server.url(CrashRig::path(i)))), 1);
    QCOMPARE(state.unfinished, 0);
    QCOMPARE(state.elsewhere, 0);
    QCOMPARE(state.leftovers, 0);
}

QTEST_GUILESS_MAIN(TstEngineCrash)
#include "tst_enginecrash.moc"
