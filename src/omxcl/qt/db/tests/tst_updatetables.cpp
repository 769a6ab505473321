/*
 * Tests that the stored update states outlive closing and reopening the database. The restart
 * tests write through a table object, let it go out of scope, call reopen() and read with a new
 * object, so the values must come from the file. m_path stays the same within a case, which is how
 * reopen() finds that file again, while init() picks a new one for each case.
 */
#include <QtTest>
#include "qt/db/sqldatabasemanager.h"
#include "qt/db/update/qtappupdatesmanagerssqltable.h"
#include "qt/db/update/qtappupdatessqltable.h"
#include "update/qt/qtupdate.h"

class TstUpdateTables : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshDatabaseHasNoState();
    void checkTimesSurviveRestart_data();
    void checkTimesSurviveRestart();
    void managerStateSurvivesRestartAndReplaces();

private:
    void reopen();
    QVariant storedValue(const QString& column);

    QTemporaryDir m_dir;
    QString m_path;
    QSharedPointer<SqlDatabaseManager> m_db;
};

void TstUpdateTables::init()
{
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("u%1.sqlite").arg(++n));
    reopen();
}

void TstUpdateTables::cleanup()
{
    m_db.reset();
}

// Lets go of the old manager first, because the new one opens under the same connection name "u".
// Tables built on the old one must be out of scope by then, hence the blocks in the tests.
void TstUpdateTables::reopen()
{
    m_db.reset();
    m_db = QSharedPointer<SqlDatabaseManager>::create(m_path, QStringLiteral("u"), QSharedPointer<QRecursiveMutex>());
    QVERIFY(m_db->openDatabase());
}

// Reads the file's raw value past the table classes. The argument is pasted in as an SQL
// expression, so "COUNT(*)" works as well as a column name.
QVariant TstUpdateTables::storedValue(const QString& column)
{
    auto [q, ok] = m_db->createQuery(QStringLiteral("SELECT %1 FROM Updates").arg(column));
    if (!ok || !q.exec() || !q.next())
        return QStringLiteral("no row");
    return q.value(0);
}

void TstUpdateTables::freshDatabaseHasNoState()
{
    QtAppUpdatesSqlTable updates(m_db);
    QtAppUpdatesManagersSqlTable managers(m_db);
    QVERIFY(!updates.failed && !managers.failed);
    // With no record this table returns a default state, while the managers' table returns false
    // and leaves the output argument as it was.
    const QtAppUpdatePersistState s = updates.state(QStringLiteral("app"));
    QVERIFY(!s.lastCheckTime.isValid() && !s.lastSuccCheckTime.isValid() && !s.lastFailedCheckTime.isValid());
    QCOMPARE(s.flags, 0u);
    QtAppUpdateManagerPersistState out;
    out.file = QStringLiteral("untouched");
    QVERIFY(!managers.state(QStringLiteral("app"), out));
    QCOMPARE(out.file, QStringLiteral("untouched"));
}

void TstUpdateTables::checkTimesSurviveRestart_data()
{
    QTest::addColumn<QDateTime>("failedTime");
    QTest::addColumn<qint64>("storedFailedTime");
    QTest::addColumn<QDateTime>("readFailedTime");
    // No mark for "not set": after a restart it is a valid time at the epoch.
    QTest::newRow("unset time") << QDateTime() << Q_INT64_C(0) << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // 1704067200000 is midnight of 2024-01-01 UTC in milliseconds since 1970.
    QTest::newRow("set time") << when << Q_INT64_C(1704067200000) << when;
}

void TstUpdateTables::checkTimesSurviveRestart()
{
    QFETCH(QDateTime, failedTime);
    QFETCH(qint64, storedFailedTime);
    QFETCH(QDateTime, readFailedTime);
    QtAppUpdatePersistState s;
    s.lastCheckTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Has 123 ms and is in local time: the milliseconds must survive, and QDateTime compares the
    // moment, not the time zone.
    s.lastSuccCheckTime = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1704067200123));
    s.lastFailedCheckTime = failedTime;
    // The highest bit of 32 is set, so a detour through a signed int that is not undone would
    // change the value.
    s.flags = 0x80000000u;
    {
        QtAppUpdatesSqlTable table(m_db);
        // Written twice under one key; the count below must still be 1.
        QVERIFY(table.setState(QStringLiteral("app"), QtAppUpdatePersistState()));
        QVERIFY(table.setState(QStringLiteral("app"), s));
        QCOMPARE(table.state(QStringLiteral("app")), s);
    }
    QCOMPARE(storedValue(QStringLiteral("LastCheckTime")).toLongLong(), Q_INT64_C(1704067200000));
    QCOMPARE(storedValue(QStringLiteral("COUNT(*)")).toInt(), 1);
    const QVariant stored = storedValue(QStringLiteral("LastFailedCheckTime"));
    // An unset time is stored as the number 0, not as NULL.
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.toLongLong(), storedFailedTime);

    reopen();
    QtAppUpdatesSqlTable table(m_db);
    const QtAppUpdatePersistState read = table.state(QStringLiteral("app"));
    QVERIFY(read.lastFailedCheckTime.isValid());
    QCOMPARE(read.lastFailedCheckTime, readFailedTime);
    QCOMPARE(read.lastCheckTime, s.lastCheckTime);
    QCOMPARE(read.lastSuccCheckTime, s.lastSuccCheckTime);
    QCOMPARE(read.flags, 0x80000000u);
}

void TstUpdateTables::managerStateSurvivesRestartAndReplaces()
{
    // Sets two fields and leaves the others at their defaults; the second state fills them all, so
    // comparing the whole record shows that no field of the first remains.
    QtAppUpdateManagerPersistState first;
    first.currentVersion = QStringLiteral("6.0.1");
    first.stage = QtUpdate::DownloadUpdates;
    QtAppUpdateManagerPersistState second;
    second.currentVersion = QStringLiteral("6.0.1");
    second.stage = QtUpdate::InstallUpdates;
    second.state = QtUpdate::Failed;
    second.initiator = QtUpdate::InitiatorUser;
    second.initiatorId = -7;
    second.info = QStringLiteral("{\"version\":\"6.1\"}");
    second.file = QStringLiteral("/tmp/update.bin");
    {
        QtAppUpdatesManagersSqlTable table(m_db);
        QVERIFY(table.setState(QStringLiteral("app"), first));
        QVERIFY(table.setState(QStringLiteral("app"), second));
    }
    reopen();
    QtAppUpdatesManagersSqlTable table(m_db);
    QtAppUpdateManagerPersistState out;
    QVERIFY(table.state(QStringLiteral("app"), out));
    QCOMPARE(out, second);
}

QTEST_GUILESS_MAIN(TstUpdateTables)
#include "tst_updatetables.moc"
