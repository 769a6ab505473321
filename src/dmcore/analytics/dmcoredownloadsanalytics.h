#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariantHash>
#include <QWeakPointer>

class AbstractDownloadBuildAndAdd;
class AbstractDownloadsInfosKeeper;
class QtAbstractAnalytics;
class SmartDownloadsTracker;

// Tells the analytics sink when a download was added, finished or failed, as
// events "download" with the download's module, size and error. Engine
// thread; the sink is called directly and only while it exists.
class DmCoreDownloadsAnalytics : public QObject
{
    Q_OBJECT
public:
    DmCoreDownloadsAnalytics(QWeakPointer<QtAbstractAnalytics> analytics,
                             QWeakPointer<AbstractDownloadBuildAndAdd> buildAndAdd,
                             QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                             QWeakPointer<SmartDownloadsTracker> smartTracker, QObject* parent = nullptr);
    ~DmCoreDownloadsAnalytics() override;

public slots:
    void onDownloadAdded(qint64 id, bool silentMode);
    void onDownloadsFinished(QList<qint64> ids);
    void onDownloadsFailed(QList<qint64> ids);

private:
    // Empty when the keeper holds no record of the download.
    QVariantHash eventParams(qint64 id, bool withError) const;
    void logEvent(qint64 id, const QString& event, bool withError);

    QWeakPointer<QtAbstractAnalytics> m_analytics;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
};
