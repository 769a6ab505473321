// Runs one web download into a folder and saves its record after every
// change, until it is killed: the test resumes from what it left.
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "wwwdownload.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSaveFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    WwwDownload download(1);
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(args.at(1));
    info.destination.type = DdtFolder;
    info.destination.path = args.at(2);
    download.setInfo(info);
    download.setProgressInterval(20);
    const QString recordPath = args.at(3);
    QObject::connect(&download, &WwwDownload::changed, [&] {
        QSaveFile file(recordPath);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QDataStream out(&file);
        out << toVariantHash(download.info());
        file.commit();
    });
    QObject::connect(&download, &WwwDownload::running, [&](bool running) {
        if (!running)
            app.exit(download.lastError().isError() ? 1 : 0);
    });
    download.doCommand(AdcStart);
    return app.exec();
}
