#pragma once

#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;

// Both directions of the parent-child relation of the parents that count,
// with their children, as one single download (persistent flag 0x100).
// Network thread only.
class TreatDownloadWithChildrenAsSingleDownload_Helper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 SingleDownloadFlag = 0x100;

    explicit TreatDownloadWithChildrenAsSingleDownload_Helper(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                              QObject* parent = nullptr);

    ~TreatDownloadWithChildrenAsSingleDownload_Helper() override;

    // The treated-as-single parent of a child; -1 for any other id.
    qint64 value(qint64 childId) const;
    QList<qint64> childrenIds(qint64 parentId) const;

private slots:
    void reset();
    void onChanged(QList<qint64> ids);
    void onRemoved(QList<qint64> ids);

private:
    void setChildren(qint64 parentId, const QList<qint64>& children);
    void dropParent(qint64 parentId);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QHash<qint64, QList<qint64>> m_childrenByParent;
    QHash<qint64, qint64> m_parentByChild;
    // A reset walks every record on a thread of its own: its one reader, the
    // automatic start's permissions, mostly asks after the engine's load.
    // Last, so that it ends before the maps it writes go.
    DownloadsRecordsPassBeside m_resetPass;
};
