#pragma once

#include "inet/qt/download/abstractdownloadpreviewsinfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

#include <utility>

// Which stored preview images belong to each download. Any thread may call
// it; signals are emitted after the mutex is released.
class AbstractDownloadsPreviewsInfosKeeper : public QObject
{
    Q_OBJECT

public:
    using Infos = QHash<qint64, AbstractDownloadPreviewsInfo>;
    using Records = QList<std::pair<qint64, AbstractDownloadPreviewsInfo>>;

    explicit AbstractDownloadsPreviewsInfosKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsPreviewsInfosKeeper() override;

    bool contains(qint64 id) const;
    // Those of the ids that have no record, in their order, under one lock.
    QList<qint64> withoutRecord(const QList<qint64>& ids) const;
    // {-1, -1, 0} when the download has no record.
    AbstractDownloadPreviewsInfo info(qint64 id) const;
    Infos infos() const;
    // Each record in place under the mutex. A copy read outside it is unsafe:
    // once dropped, the next write reuses its storage, and Qt's sharing count
    // is checked without ordering the copy's reads before that write.
    template <typename Visit>
    void readAll(Visit visit) const
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_infos.cbegin(); it != m_infos.cend(); ++it)
            visit(it.key(), it.value());
    }
    // The records of these ids under one lock, the default for those without.
    template <typename Visit>
    void readEach(const QList<qint64>& ids, Visit visit) const
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : ids)
            visit(id, m_infos.value(id));
    }
    bool isLoaded() const;
    void reset(const Infos& infos);
    // A record equal to the stored one (same two ids) changes nothing.
    void setInfo(qint64 id, const AbstractDownloadPreviewsInfo& info);
    // As setInfo for each, with one announcement of those that changed: a
    // pass over many downloads would otherwise queue an event per record to
    // every listener.
    void setInfos(const Records& records);
    // Emits removed with the whole list, records or not.
    void remove(const QList<qint64>& ids);

signals:
    void reseted();
    void changed(QList<qint64> ids);
    void removed(QList<qint64> ids);

private:
    mutable QMutex m_mutex;
    Infos m_infos;
    bool m_loaded = false;
};
