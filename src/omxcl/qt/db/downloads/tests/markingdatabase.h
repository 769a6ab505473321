/*
 * Forwards database calls to an inner manager and looks at the text given to createQuery() on the
 * way. Statements made directly on database() pass uncounted.
 */
#pragma once

#include <QSharedPointer>
#include <functional>
#include "qt/db/sqldatabasemanager.h"

// A real database that counts its row writes and can call a hook before the
// n-th one, so a test can stop a batch half way.
class MarkingDatabase : public AbstractSqlDatabaseManager
{
    Q_OBJECT
public:
    explicit MarkingDatabase(QSharedPointer<SqlDatabaseManager> inner) : m_inner(std::move(inner)) {}

    // Counts from now: after 4 row writes, n = 2 sets the mark at 6. With n = 0 the hook does not
    // run, as the next write is already past the mark.
    void armAtRowWrite(int n, std::function<void()> hook)
    {
        m_armAt = m_rowWrites + n;
        m_hook = std::move(hook);
    }
    int rowWrites() const { return m_rowWrites; }

    QString databaseFilePath() const override { return m_inner->databaseFilePath(); }
    bool openDatabase() override { return m_inner->openDatabase(); }
    bool closeDatabase() override { return m_inner->closeDatabase(); }
    bool isOpen() override { return m_inner->isOpen(); }
    bool isUsableInCurrentThread() const override { return m_inner->isUsableInCurrentThread(); }
    std::pair<QSqlQuery, bool> createQuery(const QString& text = QString()) override
    {
        // Counts queries created, whether or not they succeed later. The hook runs before the
        // inner call, so the n-th row's query does not exist yet.
        if (text.startsWith(QLatin1String("REPLACE INTO")) && ++m_rowWrites == m_armAt && m_hook)
            m_hook();
        return m_inner->createQuery(text);
    }
    QSqlDatabase& database() override { return m_inner->database(); }
    void lock() override { m_inner->lock(); }
    void unlock() override { m_inner->unlock(); }
    bool tryLock() override { return m_inner->tryLock(); }

private:
    QSharedPointer<SqlDatabaseManager> m_inner;
    int m_rowWrites = 0;
    int m_armAt = 0;
    std::function<void()> m_hook;
};
