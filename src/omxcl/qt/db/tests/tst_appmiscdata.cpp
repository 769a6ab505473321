/*
 * Tests the misc-data tables and the settings managers, mostly over real database files. init()
 * gives each test a new file path, and every openDb() call opens another connection to it, so a
 * second store built on a new openDb() plays the part of a restarted program. The settings tests
 * also follow the signals sent on a change, the rule for when a value equal to its default is
 * stored, and the transaction round a batch of writes.
 */
#include <QtTest>
#include <QSignalSpy>
#include "dbtesthelpers.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingsinsqlmanager.h"
#include "qt/db/qtappsettingssqltable.h"
#include "qt/db/sqldatabasemanager.h"

// The misc-data and settings stores: what they keep must come back after a
// restart, and nothing else must leak into what they read.
class TstAppMiscData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void miscValuesSurviveRestart();
    void miscReadMatchesOnlyItsName();
    void miscFailedWriteKeepsOldValue();
    void settingsChangesAndSignals();
    void settingsDefaultsAndGetters();
    void settingsBatchIsOneTransaction();
    void settingsSurviveRestart();

private:
    QSharedPointer<AbstractSqlDatabaseManager> openDb();

    // Lives as long as the test object and removes its files when destroyed, so databases of
    // earlier tests stay until the end of the run.
    QTemporaryDir m_dir;
    QString m_path;
};

void TstAppMiscData::init()
{
    // Counts on through the whole run: the first test gets db1.sqlite, the second db2.sqlite, and
    // no test meets rows left by another.
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++n));
}

void TstAppMiscData::cleanup()
{
}

// Calls within one test share m_path but not a manager, so what one store writes and another reads
// has passed through the database file.
QSharedPointer<AbstractSqlDatabaseManager> TstAppMiscData::openDb()
{
    // Each store a restart of its own: a connection name of its own too.
    static int n = 0;
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_path, QString::number(++n));
    db->openDatabase();
    return db;
}

void TstAppMiscData::miscValuesSurviveRestart()
{
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    // Each value would show up a lossy storage form: the milliseconds of the time, an integer too
    // large for a double to hold exactly, an empty string at the end of a list, and bytes that
    // begin with a zero.
    const QVariantHash values{{"when", when},
                              {"big", QVariant::fromValue<qint64>(Q_INT64_C(0x7000000000000001))},
                              {"list", QStringList{"a", "ß", ""}},
                              {"bytes", QByteArray("\0\1\2", 3)}};
    {
        // The block destroys the first store before the second is built, as a restart would.
        QtAppMiscDataCachedSqlTable misc(openDb());
        QVERIFY(!misc.failed);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QVERIFY(misc.write(it.key(), it.value()));
        QVERIFY(misc.write("big", values.value("big"))); // rewriting keeps one row
        QVERIFY(misc.remove("never written"));
    }
    QtAppMiscDataCachedSqlTable misc(openDb());
    QCOMPARE(misc.readAll().size(), values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant read = misc.read(it.key());
        // Types are compared separately because QVariant equality can hold between different
        // numeric types.
        QCOMPARE(read.metaType(), it.value().metaType());
        QCOMPARE(read, it.value());
    }
    QVERIFY(!misc.read("never written").isValid());
}

void TstAppMiscData::miscReadMatchesOnlyItsName()
{
    QtAppMiscDataSqlTable misc(openDb());
    QVERIFY(misc.write("lastVersion", QStringLiteral("6.0")));
    QVERIFY(misc.write("empty", QVariant()));
    // Column names as setting names: a quoted identifier would match every row.
    for (const char* name : {"Name", "Value", "\"Name\"", "x\" OR \"1\"=\"1"})
        QVERIFY2(!misc.read(QString::fromUtf8(name)).isValid(), name);
    QCOMPARE(misc.read("lastVersion").toString(), QStringLiteral("6.0"));
    // Once a row carries this name it can be read, so the invalid results above mean that no such
    // row existed, not that the word is refused.
    QVERIFY(misc.write("Name", 5));
    QCOMPARE(misc.read("Name").toInt(), 5);
    QCOMPARE(misc.read("lastVersion").toString(), QStringLiteral("6.0"));
}

void TstAppMiscData::miscFailedWriteKeepsOldValue()
{
    auto db = openDb();
    QtAppMiscDataCachedSqlTable misc(db);
    QVERIFY(misc.write("n", 1));
    // The trigger aborts each insert into miscData while reads go on working. It has to come after
    // the first write, which supplies the old value.
    auto [q, ok] = db->createQuery(QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT ON miscData "
                                                  "BEGIN SELECT RAISE(ABORT, 'read only'); END"));
    QVERIFY(ok && q.exec());
    QVERIFY(!misc.write("n", 2));
    QVERIFY(misc.lastError().isValid());
    // The refused 2 must not stay in the store's memory: a read still gives 1, as the table does.
    QCOMPARE(misc.read("n").toInt(), 1);
}

void TstAppMiscData::settingsChangesAndSignals()
{
    QtAppSettingsInSqlManager settings(openDb());
    settings.setDefaultValue("speed", "10");
    QSignalSpy changed(&settings, &QtAppAbstractSettingsManager::valuesChanged);
    QSignalSpy reset(&settings, &QtAppAbstractSettingsManager::settingsResetToDefaults);

    settings.setValue("speed", "10"); // equals its default: nothing happens
    QCOMPARE(changed.size(), 0);
    // The "10" set above was not stored because it equalled the default, so the setting follows
    // the default to "20".
    settings.setDefaultValue("speed", "20");
    QCOMPARE(settings.value("speed"), QStringLiteral("20"));

    // One call gives one signal, holding only the pairs that changed. speed2 has neither a value
    // nor a default and already reads as empty, so setting it to "" is no change.
    settings.setValues({{"speed", "30"}, {"theme", "dark"}, {"speed2", ""}}, "ui");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QtStringsPairVector>(),
             (QtStringsPairVector{{"speed", "30"}, {"theme", "dark"}}));
    QCOMPARE(changed.first().at(1).toString(), QStringLiteral("ui"));

    // The current value is "30", so this is a real change and is stored, although it equals the
    // default. The stored "20" then holds when the default moves to "40".
    settings.setValue("speed", "20"); // equal to the default, stored explicitly
    settings.setDefaultValue("speed", "40");
    QCOMPARE(settings.value("speed"), QStringLiteral("20"));

    settings.resetToDefaults("user");
    QCOMPARE(reset.size(), 1);
    QCOMPARE(settings.value("speed"), QStringLiteral("40"));
    // Nothing is stored any more, so a second reset sends no signal.
    settings.resetToDefaults("user");
    QCOMPARE(reset.size(), 1);
    QCOMPARE(QtAppSettingsSqlTable(openDb()).readAll().size(), 0);
}

void TstAppMiscData::settingsDefaultsAndGetters()
{
    QtAppSettingsInMemoryManager settings;
    settings.setDefaultValue("a", "stored default");
    // A getter that returns false declines, and the stored default is used instead.
    settings.setDefaultValueGetter("a", [](QString&) { return false; });
    settings.setDefaultValue("b", "plain");
    // a getter may read other settings
    settings.setDefaultValueGetter("b", [&](QString& out) {
        // This calls value() from within value(), so the manager must not hold a non-recursive
        // lock while it runs a getter.
        out = settings.value("a") + "!";
        return true;
    });
    QCOMPARE(settings.value("a"), QStringLiteral("stored default"));
    QCOMPARE(settings.value("b"), QStringLiteral("stored default!"));
    QCOMPARE(settings.value("none"), QString());
}

void TstAppMiscData::settingsBatchIsOneTransaction()
{
    auto db = openDb();
    QtAppSettingsInSqlManager settings(db);
    settings.setValue("x", "1");

    // Another connection sees a written row at once only outside a transaction.
    SqlDatabaseManager other(m_path, QStringLiteral("other"), {});
    QVERIFY(other.openDatabase());
    QStringList visibleAtWrite;
    // The direct connection runs the lambda during the signal itself. A queued one would look only
    // later, when the batch could already be committed, and would miss what this test checks.
    connect(db.data(), &AbstractSqlDatabaseManager::databaseChanged, this, [&] {
        auto [q, ok] = other.createQuery(QStringLiteral("SELECT Name FROM Settings"));
        QStringList names;
        if (ok && q.exec()) {
            while (q.next())
                names << q.value(0).toString();
        }
        // The SELECT has no ORDER BY, so the names are sorted to make the comparison stable.
        names.sort();
        visibleAtWrite << names.join(',');
    }, Qt::DirectConnection);

    settings.setValue("w", "1");
    // A single write is already committed when the signal arrives, so the other connection sees w
    // at once.
    QCOMPARE(visibleAtWrite, QStringList{"w,x"});
    visibleAtWrite.clear();
    settings.setValues({{"x", "1"}, {"y", "2"}, {"z", "3"}});
    QCOMPARE(visibleAtWrite, (QStringList{"w,x", "w,x"})); // two writes, the unchanged pair skipped
    // After the batch all four rows, w, x, y and z, are visible to a new connection, so the
    // transaction was committed.
    QCOMPARE(QtAppSettingsSqlTable(openDb()).readAll().size(), 4);
}

void TstAppMiscData::settingsSurviveRestart()
{
    TestLogCapture log;
    {
        QtAppSettingsInSqlManager settings(openDb());
        settings.setDefaultValue("same", "d");
        settings.setValue("a", "1");
        // "x" has to come first: setting "d" straight away would equal the default and store
        // nothing.
        settings.setValue("same", "x");
        settings.setValue("same", "d"); // stored although it equals the default
        QThread worker;
        worker.start();
        // A change from another thread is written in the manager's thread.
        QObject ctx;
        ctx.moveToThread(&worker);
        // The lambda runs in the worker, where ctx lives, and the blocking call waits for it, so
        // the captured reference stays valid.
        QMetaObject::invokeMethod(&ctx, [&] { settings.setValue("fromWorker", "w"); }, Qt::BlockingQueuedConnection);
        worker.quit();
        // A QThread must not be destroyed while it is running, so the worker is waited for before
        // the block ends.
        worker.wait();
        // QTRY_COMPARE keeps processing events, which lets the write handed to this thread take
        // place. It must stay inside the block, while the manager still exists.
        QTRY_COMPARE(QtAppSettingsSqlTable(openDb()).readAll().value("fromWorker"), QStringLiteral("w"));
    }
    QtAppSettingsInSqlManager settings(openDb());
    QCOMPARE(settings.values(), (QtAppAbstractSettingsManager::Values{{"a", "1"}, {"same", "d"}, {"fromWorker", "w"}}));
    settings.setDefaultValue("same", "changed default");
    // The stored "d" outlasts the new default, which proves that it was written and not merely
    // inherited.
    QCOMPARE(settings.value("same"), QStringLiteral("d"));
    QVERIFY(log.text().contains(QStringLiteral("[QtAppSettingsInSqlManager]: got 3 records in the settings table")));

    // Replaces the whole set: the three earlier settings are gone from the table, not merged with
    // the new one.
    settings.setAllValues({{"only", "this"}}, "import");
    QCOMPARE(QtAppSettingsSqlTable(openDb()).readAll(), (QHash<QString, QString>{{"only", "this"}}));
}

QTEST_GUILESS_MAIN(TstAppMiscData)
#include "tst_appmiscdata.moc"
