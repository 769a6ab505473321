#pragma once

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include "qt/db/abstractsqldatabasemanager.h"

// Counts the transactions committed on the calling thread's connection of a
// database, so a test can tell one transaction from several.
class CoreTestCommitCounter
{
public:
    explicit CoreTestCommitCounter(AbstractSqlDatabaseManager& db)
    {
        const QVariant handle = db.database().driver()->handle();
        m_handle = *static_cast<sqlite3* const*>(handle.data());
        sqlite3_commit_hook(m_handle, &CoreTestCommitCounter::onCommit, this);
    }
    ~CoreTestCommitCounter() { sqlite3_commit_hook(m_handle, nullptr, nullptr); }
    CoreTestCommitCounter(const CoreTestCommitCounter&) = delete;
    CoreTestCommitCounter& operator=(const CoreTestCommitCounter&) = delete;

    int commits() const { return m_commits; }

private:
    static int onCommit(void* self)
    {
        ++static_cast<CoreTestCommitCounter*>(self)->m_commits;
        return 0;
    }

    sqlite3* m_handle = nullptr;
    int m_commits = 0;
};
