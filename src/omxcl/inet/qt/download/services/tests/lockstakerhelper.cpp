// The other process of tst_downloadlocks: takes persistent locks on a
// database file, says "ready" and waits to be killed.
#include "downloadslocksmanager.h"
#include "downloadspersistentlocksinsqlmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto database = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(QString::fromLocal8Bit(argv[1]),
                                                                           QStringLiteral("lockstaker"));
    if (!database->openDatabase())
        return 3;
    auto runTime = QSharedPointer<DownloadsLocksManager>::create();
    DownloadsPersistentLocksInSqlManager locks(runTime, database);
    // Lock ids 1 to 7: persistent ones, a released one and run-time ones.
    const bool taken = locks.lock(101, "moveFiles", true) == 1 && locks.lock(102, "renameFiles", true) == 2
                       && locks.lock(103, "temporary", false) == 3 && locks.lock(104, "released", true) == 4
                       && locks.unlock(104, 4) && locks.lock(105, "", true) == 5
                       && locks.lock(106, "temporary", false) == 6 && locks.lock(107, "hash", true) == 7;
    std::printf("%s\n", taken ? "ready" : "failed");
    std::fflush(stdout);
    return app.exec();
}
