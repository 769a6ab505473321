#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadProcessLaunchManager;
class AbstractDownloadsInfosKeeper;
class QtAbstractAntivirusManager;

// Has the chosen antivirus scanner check a download's file or folder while the
// download is locked for "virusCheck". A scanner's non-zero exit code (a find
// or a failure) is shown as the locked operation's error; its output is not read.
class AbstractDownloadsVirusChecker : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsVirusChecker(QSharedPointer<AbstractDownloadProcessLaunchManager> launcher,
                                  QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);

    // Null: none chosen. In the checker's thread.
    void setAntivirus(QSharedPointer<QtAbstractAntivirusManager> scanner);

    // The download's one file, its own folder, or the nearest folder that holds all its files; empty for none.
    static QString pathToScan(qint64 flags, const QString& destination, const QStringList& fileNames);

public slots:
    void checkDownload(qint64 id);

private:
    QSharedPointer<AbstractDownloadProcessLaunchManager> m_launcher;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<QtAbstractAntivirusManager> m_scanner;
};
