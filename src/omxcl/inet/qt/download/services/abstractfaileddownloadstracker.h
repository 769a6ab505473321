#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;

// Passes a failure on the first time, and again only after substantial
// progress (3 MiB and more than 1 % of the size) since the last one passed on.
class AbstractFailedDownloadsTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MinProgress = 3145728;

    AbstractFailedDownloadsTracker(QSharedPointer<AbstractDownloadsTracker> tracker,
                                   QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);

signals:
    void downloadsFailed(QList<qint64> ids);

private slots:
    void onDownloadsFailed(QList<qint64> ids);
    void onDownloadsFinished(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    // Bytes downloaded when the failure was last passed on.
    QHash<qint64, qint64> m_reported;
};
