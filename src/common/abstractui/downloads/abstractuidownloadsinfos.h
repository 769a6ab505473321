#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariantList>

class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractParentDownloadsSummInfoSource;
class AbstractUiDownloadInfo;

// Hands out one lasting information object per download, so that every page
// binds to the same one, and forwards the keeper's lists of the downloads the
// user interface shows (createdBy 1).
class AbstractUiDownloadsInfos : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    AbstractUiDownloadsInfos(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                             QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
                             QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
                             QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
                             QObject* parent = nullptr);
    ~AbstractUiDownloadsInfos() override;

    bool empty() const { return m_empty; }

    // Null for -1; any other id gets an object, kept while the cache lives.
    Q_INVOKABLE AbstractUiDownloadInfo* info(qint64 id);

signals:
    void emptyChanged();
    void added(QVariantList ids);
    void changed(QVariantList ids);
    void removed(QVariantList ids);

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);
    void forceUpdateAll();

private:
    QVariantList shownIds(const QList<qint64>& ids) const;
    void updateEmpty();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentSummInfoManager;
    QSharedPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    bool m_empty = true;
    QHash<qint64, AbstractUiDownloadInfo*> m_cache;
};
