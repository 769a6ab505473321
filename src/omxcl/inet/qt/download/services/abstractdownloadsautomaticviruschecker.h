/*
 * Declares the link between finished downloads, their locks and the virus checker. An object does
 * nothing until it is enabled, and m_waiting and m_connections are filled only while it is.
 */
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsLocksManager;
class AbstractDownloadsTracker;
class AbstractDownloadsVirusChecker;

// Checks each finished download of the user's list once it is not locked.
class AbstractDownloadsAutomaticVirusChecker : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsAutomaticVirusChecker(QSharedPointer<AbstractDownloadsVirusChecker> checker,
                                           QSharedPointer<AbstractDownloadsTracker> tracker,
                                           QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                           QSharedPointer<AbstractDownloadsLocksManager> locks,
                                           QObject* parent = nullptr);

    // Setting the present value again does nothing, so the signals are not connected twice.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

private slots:
    void onDownloadsFinished(QList<qint64> ids);
    void onDownloadsRemoved(QList<qint64> ids);
    // Only an unlock of a waiting download has an effect.
    void onDownloadLockChanged(qint64 id, bool isLocked);

private:
    // Shared ownership keeps the four services alive as long as this object, which calls them
    // without null checks.
    QSharedPointer<AbstractDownloadsVirusChecker> m_checker;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsLocksManager> m_locks;
    bool m_enabled = false;
    // Finished while locked: checked once the lock goes.
    QSet<qint64> m_waiting;
    QList<QMetaObject::Connection> m_connections;
};
