// Runs one move task with its records in a store file, printing its progress,
// so that a test can kill it mid-file and start it again.
//   movetaskhelper start <store> <from> <to> <chunk> <delayMsec> <file>...
//   movetaskhelper resume <store> <chunk> <delayMsec>
#include "memorymovefilestasksstore.h"
#include "qtadvancedfilesremover.h"
#include "qtfilecopier.h"
#include "qtfileopsthreadsmanager.h"
#include "qtmovefilestaskkeeper.h"
#include "qtmovefilestasksmanager.h"

#include <QCoreApplication>
#include <cstdio>

// Returns 0 once a file removal has ended, 2 for too few arguments and 3 when the task fails. Any
// first word other than "start" is taken as a resume.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const bool start = args.at(1) == QLatin1String("start");
    // With start, the store, from and to paths fill 2 to 4, so chunk and delay are at 5 and 6 and
    // the files begin at 7. With resume they follow the store at 3 and 4, hence the minimum of
    // five arguments.
    const int paceAt = start ? 5 : 3;
    QtFileCopier::setDefaultPace(args.value(paceAt).toLongLong(), args.value(paceAt + 1).toInt());

    auto threads = QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1),
                                                                    false, true);
    auto store = QSharedPointer<MemoryMoveFilesTasksStore>::create(args.at(2));
    auto keeper = QSharedPointer<QtMoveFilesTaskKeeper>::create();
    auto manager = QSharedPointer<QtMoveFilesTasksManager>::create(threads, store, keeper);
    // Short delays keep the stored record close to the real progress when the process is killed.
    manager->setSaveDelays(20, 20);

    QObject::connect(manager.data(), &QtMoveFilesTasksManager::progressChanged, [](qint64 id, qint64 current, qint64) {
        std::printf("progress %lld %lld\n", static_cast<long long>(id), static_cast<long long>(current));
        // Output to a pipe is buffered, so without the flush a waiting test would see the line
        // late or, after a kill, not at all.
        std::fflush(stdout);
    });
    QObject::connect(manager.data(), &QtMoveFilesTasksManager::running, [&](qint64 id, bool isRunning) {
        if (!isRunning && manager->task(id).isDone())
            manager->saveTasks();
        if (!isRunning && manager->task(id).isFailed())
            app.exit(3);
    });
    // The end of a removal, not of the copying, ends the run, because a copy's sources still have
    // to go after its last file.
    QObject::connect(threads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning, [&](qint64, bool isRunning) {
        if (!isRunning) {
            std::printf("done\n");
            std::fflush(stdout);
            app.quit();
        }
    });

    if (start) {
        manager->moveFiles(manager->nextTaskId(), args.at(3), args.mid(7), true, args.at(4));
    } else {
        manager->resumeTasks();
    }
    const int rc = app.exec();
    // The manager's destructor makes the last save, here while the application object still
    // exists.
    manager.reset();
    return rc;
}
