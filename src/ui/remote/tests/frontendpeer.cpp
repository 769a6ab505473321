// The other process of the frontend channel tests:
//   frontendpeer client <server name> <url>...  hands one job over as a
//       second vlt does and exits 0 once everything was written
//   frontendpeer activate <server name>         asks for the main window
//   frontendpeer server <server name> <file>    serves, writing each job's
//       URLs to the file; "listening" on standard output once it listens
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "appremotefrontendclientmodule.h"
#include "frontendchannelrig.h"
#include "lxipcmisctasksclient.h"
#include "qtlocalsocket.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    const QString name = args[2];

    if (mode == "server")
    {
        TestFrontendServer server(name, args.value(3));
        if (!server.start())
            return 3;
        std::printf("listening\n");
        std::fflush(stdout);
        return app.exec();
    }

    fillFrontendChannelForTests();
    AppRemoteFrontendClientModule module(QSharedPointer<QtLocalSocket>::create(), 0, false, QtSocketAddress(name),
                                         QSharedPointer<QtAppSettingsInMemoryManager>::create(),
                                         QSharedPointer<std::atomic<qint64>>::create(1), false);
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(4); });
    QObject::connect(&module, &AppRemoteFrontendClientModule::connectedStateChanged, &app,
                     [&](bool connected) {
                         if (!connected)
                             return;
                         // Done once what is handed over now has been written.
                         QObject::connect(&module, &AppRemoteFrontendClientModule::sentAllData, &app,
                                          [] { QCoreApplication::exit(0); });
                         if (mode == "activate")
                         {
                             module.m_parts.miscTasks->activateMainWindow();
                             return;
                         }
                         auto job = module.m_parts.incomingDownloads->createJob();
                         for (const QString& url : args.mid(3))
                         {
                             auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
                             info->source.url = QUrl(url);
                             job.request.downloads.append(info);
                         }
                         module.m_parts.incomingDownloads->process(job);
                     });
    module.initialize(true);
    const int code = app.exec();
    module.initialize(false);
    return code;
}
