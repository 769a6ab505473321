#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"

#include <QHash>
#include <QMutex>
#include <QVariantHash>
#include <QWeakPointer>

class RemoteDownloadInfoChanger;

// Changes downloads of a remote engine. One changer per id while anybody
// holds it; their messages leave through this object's sendRequest.
class RemoteDownloadsInfosChanger : public AbstractDownloadsInfosChanger
{
    Q_OBJECT
public:
    explicit RemoteDownloadsInfosChanger(QObject* parent = nullptr);

    // Any thread.
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override;
    void setDownloadsOrder(QList<qint64> ids, QList<qint64> orders) override;

signals:
    void sendRequest(QVariantHash hash);

public slots:
    void processResponse(QVariantHash hash);

private:
    QMutex m_mutex;
    QHash<qint64, QWeakPointer<RemoteDownloadInfoChanger>> m_changers;
};
