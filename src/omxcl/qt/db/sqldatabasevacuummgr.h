#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QTimer>

class AbstractSqlDatabaseManager;
class QtAppMiscDataKeeper;

// Compacts the database with VACUUM at most once a week, looking hourly,
// when enough of its pages are free.
class SqlDatabaseVacuumMgr : public QObject
{
    Q_OBJECT
public:
    SqlDatabaseVacuumMgr(QSharedPointer<AbstractSqlDatabaseManager> database,
                         QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent = nullptr);

private slots:
    void vacuumIfRequired();

private:
    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QTimer m_timer;
};
