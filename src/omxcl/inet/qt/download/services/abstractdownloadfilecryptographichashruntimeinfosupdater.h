#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadFileCryptographicHash;
class AbstractDownloadsRunTimeInfosKeeper;

// Shows a running hash calculation as the download's locked operation; the
// keeper takes the values only while the download is locked for the hash.
class AbstractDownloadFileCryptographicHashRunTimeInfosUpdater : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadFileCryptographicHashRunTimeInfosUpdater(
        QSharedPointer<AbstractDownloadFileCryptographicHash> hash,
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent = nullptr);

private slots:
    void onCalculating(qint64 downloadId, int fileIndex);
    void onProgressChanged(qint64 downloadId, int fileIndex, qint64 current, qint64 total);
    void onFinished(qint64 downloadId, int fileIndex, QByteArray hash, AbstractError error);

private:
    QSharedPointer<AbstractDownloadFileCryptographicHash> m_hash;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
};
