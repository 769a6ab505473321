/*
 * Keeps ids of downloads in three sets and reports to QML through one property and two signals.
 * Changed flags, failures and removals come in as lists of ids through the private slots. Going
 * out, ids leave one by one through nextNewExpiredDownloadId(), and the public slot takes back the
 * id of a notification that has finished.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTracker;

// App.downloads.expiredDownloads: downloads whose link the engine judges
// expired, queued for QML one at a time and withdrawn when they stop being so.
class CppQmlExpiredDownloadsNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasNewExpiredDownloads READ hasNewExpiredDownloads NOTIFY hasNewExpiredDownloadsChanged)
public:
    CppQmlExpiredDownloadsNotifier(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                   QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                   QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                   QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker,
                                   QObject* parent = nullptr);

    // True exactly while m_new holds an id. Code that first fills m_new or empties it has to emit
    // hasNewExpiredDownloadsChanged(), or QML bindings keep the old answer.
    bool hasNewExpiredDownloads() const { return !m_new.isEmpty(); }

    Q_INVOKABLE qlonglong nextNewExpiredDownloadId();

signals:
    void hasNewExpiredDownloadsChanged();
    void notExpiredAnymore(qlonglong id);

public slots:
    void onExpiredDownloadNotificationFinished(qlonglong id);

private slots:
    void onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void onDownloadsFailed(QList<qint64> ids);
    void onDownloadsRemoved(QList<qint64> ids);

private:
    void becameExpired(qint64 id);
    void forget(qint64 id);

    const QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    // A set holds an id once, however often it is added, and keeps no order of arrival.
    QSet<qint64> m_new;
    QSet<qint64> m_open;
    QSet<qint64> m_notified;
};
