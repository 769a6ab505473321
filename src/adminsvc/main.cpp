/*
 * Runs one instance of the service until it is told to quit, then starts a successor if a task
 * asked for a restart. The socket folder is prepared first because the lock is placed in it. Then
 * come the private folder, the signature settings and the two checks, which the server is built
 * from before the event loop starts.
 */
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <memory>
#include <sys/resource.h>

#include "adminservicefolder.h"
#include "adminservicerestart.h"
#include "adminservicesignatures.h"
#include "admintasksprocessorserver.h"
#include "data/qt/systemwide/omxlinuxnamedmutex.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"

namespace {
const char adminServiceLockName[] = "C6BD7C17-F6E4-4B61-83AC-741301CFCC2C.lock";
}

int main(int argc, char* argv[])
{
    const QString folder = AdminTasksServerPath::folder();
    if (!AdminServiceFolder::prepareSocketFolder(folder))
        return 1;
    omxLinuxNamedMutex instance;
    instance.setFolder(folder);
    instance.setName(QString::fromLatin1(adminServiceLockName));
    if (!instance.create())
        return 1;
    // Must come before the steps below: they empty the folder of program copies and remove an
    // existing socket, which would hit the instance already running.
    if (instance.alreadyExisted())
        return 0;
    ::setpriority(PRIO_PROCESS, 0, 0);

    QString ownPath;
    bool restart = false;
    int exitCode = 0;
    {
        // The inner block destroys the application object, and with it the server, before a
        // successor is started.
        QCoreApplication app(argc, argv);
        // After an update /proc/self/exe names the deleted file; the path names the new one.
        ownPath = QCoreApplication::applicationFilePath();
        const QString copies = QDir(folder).filePath(QStringLiteral("programs"));
        if (!AdminServiceFolder::preparePrivateFolder(copies))
            return 1;
        // Refused settings leave the service listening but admitting nobody.
        AdminServiceSignatures::loadSettings(QCoreApplication::applicationDirPath());
        AdminTaskPrograms programs;
        programs.checkSignature = AdminServiceSignatures::taskProgramCheck();
        programs.copiesFolder = copies;
        const AdminTasksCallerCheck caller(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vlt")),
                                           AdminServiceSignatures::clientCheck());
        auto server = std::make_unique<AdminTasksProcessorServer>(QString::fromLatin1(AdminTasksServerPath::serverName),
                                                                  caller, programs);
        AdminServiceRestart restartGuard(*server);
        QObject::connect(&restartGuard, &AdminServiceRestart::quitRequested, &app, &QCoreApplication::quit);
        server->start();
        exitCode = app.exec();
        // Tells a quit for a restart from any other; the guard is gone once the block ends.
        restart = restartGuard.isRequested();
        server.reset();
    }
    if (restart) {
        // The lock and the socket are free before the next instance looks.
        instance.close();
        // Detached, so that the successor outlives this process.
        QProcess::startDetached(ownPath, QStringList());
    }
    return exitCode;
}
