#include "vltprocessfixture.h"

// SIGTERM at the moments of a real vlt's life: each ends it in order, with
// exit code 0 and its database closed.
class TestVltSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sigtermDuringTheStart_data();
    void sigtermDuringTheStart();
    void sigtermWithADownloadRunning();
};

void TestVltSignals::initTestCase()
{
    QVERIFY2(QFileInfo(VltUser::program()).isExecutable(), qPrintable(VltUser::program()));
}

void TestVltSignals::sigtermDuringTheStart_data()
{
    // The log line after which the signal goes; empty: as soon as the
    // process catches it, which is before its Qt application is made.
    QTest::addColumn<QString>("after");
    QTest::newRow("before the Qt application") << QString();
    QTest::newRow("the database's start-up") << QStringLiteral("[CommonAppCoreHelper]: loading app database...");
    QTest::newRow("the module chain's start") << QStringLiteral("[AppModule]: added module NetworkCore");
    QTest::newRow("the engine's start") << QStringLiteral("[AppModule]: added module DmCore");
    QTest::newRow("running") << ReadyLine;
}

void TestVltSignals::sigtermDuringTheStart()
{
    QFETCH(QString, after);
    VltUser user;
    auto vlt = user.start({QStringLiteral("--hidden")});
    const qint64 pid = vlt->processId();
    QVERIFY(pid > 0);
    if (after.isEmpty()) {
        // Each look stops vlt, so that its handlers and its mapped files are
        // read at one moment: none may show the platform plugin, which the Qt
        // application loads, without the handler. How far vlt gets between two
        // looks depends on the machine's load, so the first look that finds
        // the handler may find the plugin too.
        QElapsedTimer timer;
        timer.start();
        bool caught = false;
        while (!caught && timer.elapsed() < 30000) {
            QVERIFY(signalChild(*vlt, SIGSTOP));
            QVERIFY2(QTest::qWaitFor([pid] { return allThreadsStopped(pid); }, 10000), "vlt stops");
            caught = catchesSignal(pid, SIGTERM);
            QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            const bool qtApplication = maps.readAll().contains("/platforms/");
            QVERIFY(signalChild(*vlt, SIGCONT));
            QVERIFY2(caught || !qtApplication, "the handler comes before the Qt application");
            if (!caught)
                QThread::usleep(200);
        }
        QVERIFY2(caught, "vlt catches SIGTERM");
    } else {
        QVERIFY2(user.waitForLogLineContaining(after, 60000), qPrintable(after));
    }
    signalChild(*vlt, SIGTERM);
    QVERIFY2(vlt->waitForFinished(30000), "SIGTERM ends the start");
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    QCOMPARE(vlt->exitCode(), 0);
    const QStringList lines = user.logLines();
    QVERIFY2(!lines.isEmpty() && lines.last() == QStringLiteral("Finished"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("[AppUnixSignalRelay]: SIGTERM")));
    // Once the chain runs, its stop runs to its end.
    if (indexOfContaining(lines, QStringLiteral("[AppModule]: initializeSelfBefore(1) started")) >= 0)
        QVERIFY(lines.contains(StoppedLine));
    if (QFile::exists(user.dataDir() + QStringLiteral("/db.sqlite"))) {
        QString why;
        QVERIFY2(user.databaseClosedInOrder(&why), qPrintable(why));
    }
    // The next start finds nothing left over and runs.
    auto next = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, user.countLines(ReadyLine) + 1, 60000));
    int exitCode = -2;
    QVERIFY(terminate(*next, exitCode));
    QCOMPARE(exitCode, 0);
}

void TestVltSignals::sigtermWithADownloadRunning()
{
    VltUser user;
    TrickleWww www(user.path(QStringLiteral("trickle.py")));
    QVERIFY2(!www.base().isEmpty(), "the trickle server listens");
    user.setServicesBaseUrl(www.base());
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    const QString url = www.base() + QStringLiteral("slow.bin");
    int exitCode = -2;
    QByteArray err;
    QVERIFY(user.run({QStringLiteral("-s"), url}, 30000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    const QString partial = user.path(QStringLiteral("Downloads/slow.bin.vltdownload"));
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(partial) && timer.elapsed() < 20000)
        QTest::qWait(50);
    QVERIFY2(QFile::exists(partial), "the download runs");
    QTest::qWait(300);

    QVERIFY(terminate(*vlt, exitCode));
    QCOMPARE(exitCode, 0);
    const QStringList lines = user.logLines();
    QCOMPARE(lines.last(), QStringLiteral("Finished"));
    QVERIFY(lines.contains(QStringLiteral("[AppFullShutDownManager]: shutdown: SIGTERM")));
    QVERIFY(lines.contains(StoppedLine));
    QString why;
    QVERIFY2(user.databaseClosedInOrder(&why), qPrintable(why));
    // Its record is stored, unfinished, for the next start to go on with.
    const QList<QVariantList> rows = user.downloadsRows(QStringLiteral("url, finishedTime"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(0).toString(), url);
    QCOMPARE(rows.first().value(1).toLongLong(), 0);
}

QTEST_MAIN(TestVltSignals)
#include "tst_vltsignals.moc"
