// The other process of tst_movedownloadsfiles: starts moving a download with
// its children on a database file, slowly, printing the move's progress,
// until it is killed.
//   movefilesenginehelper <database> <download id> <new folder> <chunk> <delay msec>
#include "movefilesengine.h"
#include "qt/file/qtfilecopier.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    QtFileCopier::setDefaultPace(args.at(4).toLongLong(), args.at(5).toInt());
    MoveFilesEngine engine(args.at(1), QStringLiteral("movehelper"));
    QObject::connect(engine.mover.data(), &AbstractDownloadsMoveFilesManager::progressChanged,
                     [](qint64 id, qint64 current, qint64 total) {
                         std::printf("progress %lld %lld %lld\n", static_cast<long long>(id),
                                     static_cast<long long>(current), static_cast<long long>(total));
                         std::fflush(stdout);
                     });
    QObject::connect(engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered, [](qint64 id, bool on) {
        std::printf("registered %lld %d\n", static_cast<long long>(id), on ? 1 : 0);
        std::fflush(stdout);
    });
    // The engine writes changed records within a minute; here at once, so
    // that what the kill finds stored does not depend on the order of tasks.
    QObject::connect(engine.infos.data(), &AbstractDownloadsInfosKeeper::changed, engine.serializer.data(),
                     [&engine] { engine.serializer->saveAll(); });
    engine.mover->moveFiles(args.at(2).toLongLong(), args.at(3), true);
    return app.exec();
}
