// Runs the keeper, the serializer and the forced saver over a database file and
// stops at the moment named on the command line, waiting for SIGKILL.
#include <QCoreApplication>
#include <QRecursiveMutex>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include "../../../../tests/downloadobjects/fakedownload.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "markingdatabase.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "versionedrecords.h"

namespace {

// The test expects exactly this many rows after the kill, so both numbers change together.
constexpr int RecordsCount = 1000;

// The flush in std::endl gets the mark through the pipe before the wait begins. Should stdin close
// instead, _Exit leaves without running destructors, so nothing is saved on the way out.
[[noreturn]] void markAndWait(const char* mark)
{
    std::cout << mark << std::endl;
    std::string line;
    std::getline(std::cin, line); // the test kills us here
    std::_Exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString mode = args.at(2);

    auto inner = QSharedPointer<SqlDatabaseManager>::create(args.at(1), QStringLiteral("killhelper"),
                                                            QSharedPointer<QRecursiveMutex>::create());
    auto database = QSharedPointer<MarkingDatabase>::create(inner);
    if (!database->openDatabase())
        return 2;
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto serializer = QSharedPointer<AbstractDownloadsSqlSerializer>::create(keeper, database, nullptr);
    AbstractDownloadsForcedSaver saver(serializer);
    saver.setTicksByHand(true);
    serializer->loadAll();

    if (mode == QLatin1String("seed")) {
        for (qint64 id = 1; id <= RecordsCount; ++id)
            keeper->add(id, VersionedRecords::make(id, 1));
        serializer->saveAll();
        std::cout << "seeded" << std::endl;
        // The test goes on only after exit code 0, which means every seeded record was written.
        return serializer->pendingIds().isEmpty() ? 0 : 1;
    }

    // Both modes give record 1 version 2 in memory; "changed" stops before the tick, so the file
    // must still hold version 1.
    if (mode == QLatin1String("changed") || mode == QLatin1String("saved")) {
        FakeDownload download(1);
        download.record = VersionedRecords::make(1, 2);
        serializer->registerDownload(&download, true);
        saver.registerDownload(&download, true);
        emit download.changed(true);
        if (mode == QLatin1String("changed"))
            markAndWait("changed");
        // Stands in for the timer's tick, as no event loop runs here.
        QMetaObject::invokeMethod(saver.timer(), "timeout");
        markAndWait(serializer->pendingIds().isEmpty() ? "saved" : "not-saved");
    }

    if (mode == QLatin1String("batch")) {
        for (qint64 id = 1; id <= RecordsCount; ++id)
            keeper->update(id, VersionedRecords::make(id, 2));
        // Stops before the 500th of 1000 row writes, with 499 rows in a transaction not yet
        // committed; after the kill all of them must read as version 1.
        database->armAtRowWrite(RecordsCount / 2, [] { markAndWait("inside-batch"); });
        serializer->saveAll();
        // Reached only if the hook did not run, since markAndWait() does not return.
        return 1;
    }
    return 2;
}
