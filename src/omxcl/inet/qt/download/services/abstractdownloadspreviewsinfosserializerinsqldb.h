#pragma once

#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsPreviewsInfosKeeper;
class AbstractSqlDatabaseManager;
class QTimer;

// Loads the preview records into the keeper and writes their changes to
// "downloadsPreviews" in batches, a save interval after the first change of
// each batch and at destruction.
// Network thread.
class AbstractDownloadsPreviewsInfosSerializerInSqlDb : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSaveIntervalMs = 10000;

    AbstractDownloadsPreviewsInfosSerializerInSqlDb(QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper,
                                                    QSharedPointer<AbstractSqlDatabaseManager> database,
                                                    QObject* parent = nullptr,
                                                    int saveIntervalMs = DefaultSaveIntervalMs);
    ~AbstractDownloadsPreviewsInfosSerializerInSqlDb() override;

    const QTimer* saveTimer() const { return m_timer; }
    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes) { m_writes = std::move(writes); }

public slots:
    void saveAll();

private slots:
    void onChanged(QList<qint64> ids);
    void onRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_keeper;
    // Shared with the writes handed over.
    QSharedPointer<AbstractDownloadsPreviewsInfosSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QSet<qint64> m_pendingChanged;
    QSet<qint64> m_pendingRemoved;
    QTimer* m_timer = nullptr;
};
