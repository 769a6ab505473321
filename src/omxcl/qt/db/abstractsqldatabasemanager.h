#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <utility>

class SqliteVariantRowWriter;

// "The database": the connection, its queries, the writers' lock, change
// announcements and the integrity check.
class AbstractSqlDatabaseManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSqlDatabaseManager(QObject* parent = nullptr);

    virtual QString databaseFilePath() const = 0;
    virtual bool openDatabase() = 0;
    virtual bool closeDatabase() = 0;
    virtual bool isOpen() = 0;
    virtual bool isUsableInCurrentThread() const = 0;
    // The query and whether it is ready to run (prepared; true for an empty text).
    virtual std::pair<QSqlQuery, bool> createQuery(const QString& text = QString()) = 0;
    // The statement prepared once on this thread's connection and run again
    // for each row (a record's REPLACE), owned by the connection until it
    // closes; nullptr where none is kept or it could not be prepared.
    virtual QSqlQuery* keptQuery(const QString& text);
    // The same, prepared straight on the SQLite connection; nullptr where none
    // is kept or it could not be prepared.
    virtual SqliteVariantRowWriter* keptRowWriter(const QString& text);
    virtual QSqlDatabase& database() = 0;
    // true when the database is damaged.
    virtual bool checkIntegrity();
    // The first part of checkIntegrity alone: true when the schema cannot be read.
    bool checkSchema();
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The write lock when it is free at once (then unlock() it); false, taking
    // nothing, where a writer holds it or the manager cannot tell.
    virtual bool tryLock() { return false; }
    // The file was absent or empty when this manager first opened it.
    virtual bool isNewFile() const { return false; }
    // Every thread that asks gets a connection of its own: another thread may write.
    virtual bool hasConnectionPerThread() const { return false; }

signals:
    void databaseAboutToChange();
    void databaseChanged();

public slots:
    void notifyDatabaseAboutToChange();
    void notifyDatabaseChanged();
};

// Holds the database's write lock for a scope.
class SqlDatabaseWriteLocker
{
public:
    explicit SqlDatabaseWriteLocker(AbstractSqlDatabaseManager* db) : m_db(db) { m_db->lock(); }
    ~SqlDatabaseWriteLocker() { m_db->unlock(); }
    SqlDatabaseWriteLocker(const SqlDatabaseWriteLocker&) = delete;
    SqlDatabaseWriteLocker& operator=(const SqlDatabaseWriteLocker&) = delete;

private:
    AbstractSqlDatabaseManager* m_db;
};
