#include <QtTest>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

// The first start makes its tables without a disk sync each and stores its first values in one
// commit: a kill in the middle must leave a file the next start opens as it is.
class TestE2eFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileMakingItsDatabase();
};

void TestE2eFirstStart::killedWhileMakingItsDatabase()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    WwwTestServer www;
    const QByteArray payload = e2ePayload(256 << 10, 5);
    www.serveFile("/first.bin", payload);
    E2eUser user(desktop);
    const QString dbPath = user.dataDir() + QStringLiteral("/db.sqlite");
    auto vlt = user.start({QStringLiteral("--hidden")});
    // Killed as soon as the new file has bytes: while its tables and first values go in.
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(dbPath).size() == 0 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    QVERIFY2(QFileInfo(dbPath).size() > 0, qPrintable(user.logTail()));
    QVERIFY(e2eKill(*vlt));
    {
        // Where the kill landed, for the log: the tables the killed start had made.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("atkill"));
        db.setDatabaseName(dbPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")) && q.next())
            qInfo() << "tables at the kill:" << q.value(0).toInt();
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("atkill"));

    const int readyBefore = int(user.logLines().count(QString::fromLatin1(E2eReadyLine)));
    vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(readyBefore + 1, 120000), qPrintable(user.logTail()));
    const QString log = user.logLines().join(QLatin1Char('\n'));
    QVERIFY2(!log.contains(QStringLiteral("database is corrupt"))
                 && !log.contains(QStringLiteral("failed to load app database")),
             qPrintable(user.logTail()));

    const QString url = QString::fromLatin1(www.url("/first.bin"));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(url).completed(), qPrintable(user.logTail()), 60000);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/first.bin"), payload));
    QVERIFY(e2eTerminate(*vlt));

    // The file as the second start left it: whole, with the first values.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("firststart"));
        db.setDatabaseName(dbPath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM miscData WHERE Name = 'lastVersionRun'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("firststart"));
}

QTEST_MAIN(TestE2eFirstStart)
#include "tst_e2efirststart.moc"
