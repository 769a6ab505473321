#pragma once

#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/abstractdownloadstagssqltable.h"

#include <QMutex>
#include <QSharedPointer>

class AbstractSqlDatabaseManager;

// Which of the user's tags each download carries (table "downloadsTags");
// the tags themselves come from the definitions. Safe from any thread: rows
// go through the caller's connection, signals follow the mutex's release.
class DownloadsUserTagsManager : public AbstractDownloadsTagsManager
{
    Q_OBJECT

public:
    DownloadsUserTagsManager(QSharedPointer<QtAbstractTagsManager> definitions,
                             QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);
    ~DownloadsUserTagsManager() override;

    QHash<int, QtTagInfo> tags() const override;
    bool hasTag(int id) const override;
    QtTagInfo tag(int id) const override;
    bool isTagReadOnly(int id) const override;
    int acquireNextTagId() override;
    void addTag(int id, const QtTagInfo& info) override;
    void changeTag(int id, const QtTagInfo& info) override;
    // Strips the tag from its downloads first, then drops the definition.
    void removeTag(int id) override;

    QHash<qint64, QList<int>> downloadsTags() const override;
    QList<int> downloadTags(qint64 downloadId) const override;
    void changeDownloadsTag(const QList<qint64>& downloadsIds, int tagId, bool setTag) override;
    QSet<qint64> downloadsIdsWithTag(int tagId) const override;
    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes);

public slots:
    void onDownloadsRemoved(QList<qint64> ids);

private:
    // The caller holds the mutex; several ids go in one transaction.
    void saveDownloadsTags(const QList<qint64>& ids);
    // Each id's tags as the rows are to hold them; none: its row goes.
    void writeRows(QList<std::pair<qint64, QList<int>>> rows);

    QSharedPointer<QtAbstractTagsManager> m_definitions;
    mutable QMutex m_mutex;
    // Shared with the writes handed over.
    QSharedPointer<AbstractDownloadsTagsSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QHash<qint64, QList<int>> m_downloadsTags;
    QHash<int, QSet<qint64>> m_downloadsByTag;
};
