/*
 * Declares the factory that binds each changer to a download id, the shared keeper and the shared
 * manager.
 */
#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;

// The engine's changers: a new DownloadsManagerDownloadInfoChanger for every call.
class DownloadsManagerDownloadsInfosChanger : public AbstractDownloadsInfosChanger
{
    Q_OBJECT
public:
    DownloadsManagerDownloadsInfosChanger(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                          QSharedPointer<AbstractDownloadsManager> manager, QObject* parent = nullptr);

    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override;
    // Gives ids[i] the order orders[i], one update per pair in list order; lists of unequal size
    // change nothing.
    void setDownloadsOrder(QList<qint64> ids, QList<qint64> orders) override;

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsManager> m_manager;
};
