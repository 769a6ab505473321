#pragma once

#include <QMutex>
#include <QSharedPointer>
#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/misc/qtabstracttagsmanager.h"

class AbstractSqlDatabaseManager;

// The user's tag definitions, kept in the table "tags". Safe from any thread:
// rows are written through the calling thread's connection, signals are
// emitted after the mutex is released.
class QtTagsManager : public QtAbstractTagsManager
{
    Q_OBJECT

public:
    explicit QtTagsManager(QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);
    ~QtTagsManager() override;

    QHash<int, QtTagInfo> tags() const override;
    bool hasTag(int id) const override;
    QtTagInfo tag(int id) const override;
    bool isTagReadOnly(int id) const override;
    // Not stored: the next start counts on from the largest stored id again.
    int acquireNextTagId() override;
    void addTag(int id, const QtTagInfo& info) override;
    void changeTag(int id, const QtTagInfo& info) override;
    void removeTag(int id) override;
    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes);

private:
    // The caller holds the mutex. No info: the row goes.
    void writeRow(int id, const QtTagInfo* info);

    // Shared with the writes handed over.
    QSharedPointer<QtTagsSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    mutable QMutex m_mutex;
    QHash<int, QtTagInfo> m_tags;
    int m_nextTagId = 1;
};
