#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSharedPointer>

class AbstractDownload;
class AbstractDownloadsSimpleFactory;

// Fetches one resource into memory through a hidden download of the engine's
// factory and hands the bytes over in `finished`; with a size limit it asks
// for the size first and transfers nothing larger.
class EasyWwwMemDownloader : public QObject
{
    Q_OBJECT
public:
    explicit EasyWwwMemDownloader(QSharedPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                  QObject* parent = nullptr);
    ~EasyWwwMemDownloader() override;

signals:
    // Once per fetch; data is empty whenever it failed.
    void finished(AbstractDownloadSourceInfo source, QByteArray data, AbstractError error);

public slots:
    // A limit of -1 accepts any size. Any thread.
    void download(AbstractDownloadSourceInfo source, qint64 fileSizeLimit);
    void download(AbstractDownloadSourceInfo source);
    void onDownloadRunning(bool isRunning);
    // In this downloader's thread, as the engine stops: each fetch in flight
    // ends here with an error instead of being deleted with the downloader in
    // whichever thread drops its last reference.
    void stopAll();

private:
    struct SizeCheck
    {
        bool pending = false;
        qint64 limit = -1;
        bool overLimit = false;
    };

    static bool overLimit(const AbstractDownload* d, qint64 limit);
    void checkReceived(AbstractDownload* d);

    QSharedPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QHash<AbstractDownload*, SizeCheck> m_pending;
};
