#pragma once

#include "inet/qt/download/abstractdownloadpreviewsinfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

// Which stored preview images belong to each download. Any thread may call
// it; signals are emitted after the mutex is released.
class AbstractDownloadsPreviewsInfosKeeper : public QObject
{
    Q_OBJECT

public:
    using Infos = QHash<qint64, AbstractDownloadPreviewsInfo>;

    explicit AbstractDownloadsPreviewsInfosKeeper(QObject* parent = nullptr);
    ~AbstractDownloadsPreviewsInfosKeeper() override;

    bool contains(qint64 id) const;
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
    bool isLoaded() const;
    void reset(const Infos& infos);
    // A record equal to the stored one (same two ids) changes nothing.
    void setInfo(qint64 id, const AbstractDownloadPreviewsInfo& info);
    // Emits removed with the whole list, records or not.
    void remove(const QList<qint64>& ids);

signals:
    void reseted();
    void changed(qlonglong id);
    void removed(QList<qint64> ids);

private:
    mutable QMutex m_mutex;
    Infos m_infos;
    bool m_loaded = false;
};
