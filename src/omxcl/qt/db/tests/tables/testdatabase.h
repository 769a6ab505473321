#pragma once

#include <QRecursiveMutex>
#include <QSqlError>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QtTest>
#include "qt/db/sqldatabasemanager.h"

// A fresh database file per test, with raw SQL for fixtures and checks.
class TestDatabase
{
public:
    TestDatabase() { reopen(); }

    // Closes the file and opens it again under a new connection, as a restart does.
    QSharedPointer<SqlDatabaseManager> reopen()
    {
        static int n = 0;
        m_db.reset();
        m_db = QSharedPointer<SqlDatabaseManager>::create(filePath(),
                                                          QStringLiteral("tables%1").arg(++n),
                                                          QSharedPointer<QRecursiveMutex>::create());
        m_db->openDatabase();
        // Tests need no durable writes, and syncing every statement makes them slow.
        exec(QStringLiteral("PRAGMA synchronous=OFF"));
        return m_db;
    }

    QSharedPointer<SqlDatabaseManager> db() const { return m_db; }
    QString filePath() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }

    bool exec(const QString& text, const QVariantMap& bindings = {})
    {
        auto [q, ok] = m_db->createQuery(text);
        for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
            q.bindValue(it.key(), it.value());
        if (ok && q.exec())
            return true;
        qWarning() << text << q.lastError().text();
        return false;
    }

    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString& text)
    {
        auto [q, ok] = m_db->createQuery(text);
        if (!ok || !q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    int rowCount(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

private:
    QTemporaryDir m_dir;
    QSharedPointer<SqlDatabaseManager> m_db;
};
