#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsLocksManager;
class AbstractDownloadsRunTimeInfosKeeper;

// Mirrors each download's lock reason into its run-time record, "unknown"
// for a lock without one, so that views can show why a download is held.
class AbstractDownloadsLocksRunTimeInfosUpdater : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsLocksRunTimeInfosUpdater(QSharedPointer<AbstractDownloadsLocksManager> locksManager,
                                              QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                              QObject* parent = nullptr);

private slots:
    void onLockChanged(qint64 id, bool isLocked);

private:
    QString shownReason(qint64 id) const;

    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
};
