#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class AbstractFailedDownloadsTracker;
class AbstractParentDownloadsSummInfoSource;

// Finished and failed reports with children turned into one report of their
// parent, given once nothing of the parent runs or waits to start.
class SmartDownloadsTracker : public QObject
{
    Q_OBJECT
public:
    SmartDownloadsTracker(QSharedPointer<AbstractDownloadsTracker> tracker,
                          QSharedPointer<AbstractFailedDownloadsTracker> failedTracker,
                          QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                          QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
                          QObject* parent = nullptr);

signals:
    void downloadsFinished(QList<qint64> ids);
    void downloadsFailed(QList<qint64> ids);

private slots:
    void onDownloadsFinished(QList<qint64> ids);
    void onDownloadsFailed(QList<qint64> ids);

private:
    // Plain top-level downloads in report order, then the parents that are done.
    QList<qint64> select(const QList<qint64>& ids) const;

    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractFailedDownloadsTracker> m_failedTracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentsSummInfos;
};
