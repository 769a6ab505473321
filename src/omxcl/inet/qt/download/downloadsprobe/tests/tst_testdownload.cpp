/*
 * Checks the simulated download, its URL parser and its module without waiting for real seconds.
 * ProbeRig gives the download a clock held in `now` and calls the tick slot itself, so a test
 * decides exactly how much time passes between updates. Signal spies count the changes and run
 * transitions that follow the rig's setup. Parser failures are told apart by the number in the
 * error's source text, which the data table lists beside each URL.
 */
#include "testdownload.h"
#include "testdownloadsmodule.h"
#include "testlogcapture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A test download on a clock the test moves.
struct ProbeRig
{
    qint64 now = 1000000;
    // Declared before the spies, which are built from it and are destroyed first.
    TestDownload download{7};
    QSignalSpy changed{&download, &AbstractDownload::changed};
    QSignalSpy running{&download, &AbstractNetworkConsumerWithExtraTasks::running};

    explicit ProbeRig(const QString& url)
    {
        // The lambda holds this rig's address, so the rig must stay where it was built.
        download.setClock([this] { return now; });
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl(url);
        download.setInfo(info);
        // setInfo emits changed; dropping that signal makes tests count from zero.
        changed.clear();
    }
    void tick(qint64 ms = 1000)
    {
        // Time moves first, so the update sees the new phase. The slot is private and thus called
        // by name; on the same thread the call is direct.
        now += ms;
        QMetaObject::invokeMethod(&download, "updateRunning");
    }
    // value(0) gives a default file entry while the list is empty, where first() would need an
    // element.
    qint64 done() const { return download.info().files.value(0).doneBytes(); }
};

} // namespace

class TestTestDownload : public QObject
{
    Q_OBJECT
private slots:
    void runsTickByTick()
    {
        ProbeRig rig("test://dsd/file.bin?size=10m&from=2m&to=100k&interval=3s");
        // The query creates the file entry that later ticks count on; a start alone wouldn't.
        rig.download.doCommand(AdcQueryInfo);
        QCOMPARE(rig.download.info().files.size(), 1);
        QCOMPARE(rig.download.info().files[0].path, QString("file.bin"));
        QCOMPARE(rig.download.info().files[0].size, 10485760);
        QCOMPARE(rig.download.info().resumeSupport, 1);
        QVERIFY(!rig.download.isRunning());
        // One signal for the start and one for the end of the query.
        QCOMPARE(rig.running.size(), 2);

        rig.download.doCommand(AdcStart);
        QVERIFY(rig.download.isRunning());
        QVERIFY(rig.download.progressTimer().isActive());
        QCOMPARE(rig.download.progressTimer().interval(), 1000);
        for (int i = 1; i <= 3; ++i) {
            rig.tick(i == 3 ? 999 : 1000);  // 2999 ms: still the first phase
            QCOMPARE(rig.done(), 2097152 * i);
        }
        // 3000 ms reaches the interval, so this tick adds 102400 instead of 2097152.
        rig.tick(1);
        QCOMPARE(rig.done(), 3 * 2097152 + 102400);
        QCOMPARE(rig.download.speed(NetworkTrafficDirection::Download, false), 102400);
        QCOMPARE(rig.download.speed(NetworkTrafficDirection::Upload, false), 0);
        QCOMPARE(rig.download.tasksProgress().value(AdtTransfer).first, rig.done());
        // Takes 40 more ticks: 6291456 + 41 * 102400 passes 10485760, and the count is cut to the
        // size.
        while (rig.download.isRunning())
            rig.tick();
        QCOMPARE(rig.done(), 10485760);
        QVERIFY(rig.download.info().isFinished());
        QVERIFY(rig.download.info().finishedTime.isValid());
        QVERIFY(!rig.download.progressTimer().isActive());
        QCOMPARE(rig.download.lastError().code, 0);
        QCOMPARE(rig.download.speed(NetworkTrafficDirection::Download, false), 0);
    }

    void withoutSizeRunsForEverSilently()
    {
        ProbeRig rig("test://dsd/f?from=2&to=1&interval=2");
        rig.download.doCommand(AdcQueryInfo);
        rig.download.doCommand(AdcStart);
        rig.changed.clear();
        for (int i = 0; i < 5; ++i)
            rig.tick();
        // The tick at 1000 ms adds 2; those at 2000 to 5000 ms add 1 each, giving 6.
        QCOMPARE(rig.done(), 2 + 4 * 1);
        QVERIFY(rig.download.isRunning());
        QCOMPARE(rig.changed.size(), 0);
    }

    void stopIsRecordedUnlogged()
    {
        TestLogCapture log;
        ProbeRig rig("test://dsd/f?size=1k&from=2&to=1&interval=1");
        // Stopping an idle download must neither signal nor record an error.
        rig.download.doCommand(AdcStop);
        QCOMPARE(rig.running.size(), 0);
        QCOMPARE(rig.download.lastError().code, 0);

        rig.download.doCommand(AdcStart);
        // The second start is ignored while the first run goes on, so one signal is seen.
        rig.download.doCommand(AdcStart);
        QCOMPARE(rig.running.size(), 1);
        rig.download.doCommand(AdcStop);
        QCOMPARE(rig.running.size(), 2);
        // The spy keeps each signal's arguments; the last one must announce the end of the run.
        QCOMPARE(rig.running.last().first().toBool(), false);
        const AbstractError error = rig.download.lastError();
        QCOMPARE(error.code, 4);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(error.source, std::string("testdownload,141"));
        QVERIFY(rig.download.lastErrorTime().isValid());
        // The error is stored but, having the code of a stop, not written to the log.
        QVERIFY(!log.text().contains("error: "));

        rig.download.clearLastError();
        QCOMPARE(rig.download.lastError().code, 0);
    }

    void urlErrorsAreLoggedUnlessSilenced()
    {
        TestLogCapture log;
        ProbeRig rig("test://other/f?from=2&to=1&interval=1");
        rig.download.doCommand(AdcStart);
        QVERIFY(!rig.download.isRunning());
        QCOMPARE(rig.download.lastError().source, std::string("testdownload,388"));
        // Polled, as the log text may arrive after the command returns.
        QTRY_VERIFY(log.text().contains("error: {ERROR: |CODE|: 7"));

        ProbeRig quiet("test://other/f?from=2&to=1&interval=1");
        auto info = quiet.download.info();
        info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
        // Equal speeds give error 432; with the other host the parser would stop at 388.
        info.source.url = QUrl("test://dsd/f?from=1&to=1&interval=1");
        quiet.download.setInfo(info);
        quiet.download.doCommand(AdcQueryInfo);
        QCOMPARE(quiet.download.lastError().source, std::string("testdownload,432"));
        // The one entry is from the first rig; the flagged download added none.
        QCOMPARE(log.text().count("error: "), 1);
    }

    void urlParsing_data()
    {
        QTest::addColumn<QString>("url");
        // 0 stands for a URL that must parse; other values are the number expected in the error's
        // source.
        QTest::addColumn<int>("line");
        QTest::newRow("good") << "test://dsd/f?size=1g&from=1M&to=1K&interval=2h" << 0;
        // Only the last `from` makes this valid: 3 > 2 passes, where 1 > 2 would not.
        QTest::newRow("repeat overwrites") << "test://dsd/f?from=1&to=2&interval=1&from=3" << 0;
        // The parameters are valid here; the error comes later, from the missing file name.
        QTest::newRow("empty name") << "test://dsd/?from=2&to=1&interval=1" << 359;
        QTest::newRow("other host") << "test://dsd.example/f?from=2&to=1&interval=1" << 388;
        QTest::newRow("no query") << "test://dsd/f" << 392;
        QTest::newRow("empty query") << "test://dsd/f?" << 392;
        QTest::newRow("empty part") << "test://dsd/f?size=10m&&from=1m&to=1k&interval=1" << 400;
        QTest::newRow("trailing part") << "test://dsd/f?from=2&to=1&interval=1&" << 400;
        QTest::newRow("two equals") << "test://dsd/f?size=1=2&from=2&to=1&interval=1" << 400;
        QTest::newRow("no equals") << "test://dsd/f?size&from=2&to=1&interval=1" << 400;
        QTest::newRow("size suffix") << "test://dsd/f?size=10x&from=2&to=1&interval=1" << 408;
        QTest::newRow("size empty") << "test://dsd/f?size=&from=2&to=1&interval=1" << 408;
        QTest::newRow("size two suffixes") << "test://dsd/f?size=1kk&from=2&to=1&interval=1" << 408;
        // The number itself fits qint64; multiplying it by 1024 overflows.
        QTest::newRow("size overflow") << "test://dsd/f?size=9223372036854775807k&from=2&to=1&interval=1" << 408;
        QTest::newRow("size beyond qint64") << "test://dsd/f?size=9223372036854775808&from=2&to=1&interval=1"
                                            << 408;
        QTest::newRow("from overflow") << "test://dsd/f?from=9000000000g&to=1&interval=1" << 413;
        QTest::newRow("from text") << "test://dsd/f?from=fast&to=1&interval=1" << 413;
        QTest::newRow("to overflow") << "test://dsd/f?from=2&to=8589934592g&interval=1" << 418;
        QTest::newRow("interval days") << "test://dsd/f?from=2&to=1&interval=10d" << 423;
        QTest::newRow("interval beyond int") << "test://dsd/f?from=2&to=1&interval=2147483648" << 423;
        // 600000 * 3600 is 2160000000, above the int limit of 2147483647.
        QTest::newRow("interval hours beyond int") << "test://dsd/f?from=2&to=1&interval=600000h" << 423;
        QTest::newRow("unknown key") << "test://dsd/f?speed=1&from=2&to=1&interval=1" << 427;
        QTest::newRow("key case") << "test://dsd/f?Size=1&from=2&to=1&interval=1" << 427;
        QTest::newRow("from equals to") << "test://dsd/f?from=1&to=1&interval=1" << 432;
        QTest::newRow("interval zero") << "test://dsd/f?from=2&to=1&interval=0" << 432;
        // A key left out keeps its -1, which isValid() rejects.
        QTest::newRow("no from") << "test://dsd/f?to=1&interval=1" << 432;
        QTest::newRow("no to") << "test://dsd/f?from=2&interval=1" << 432;
        QTest::newRow("no interval") << "test://dsd/f?from=2&to=1" << 432;
    }
    void urlParsing()
    {
        QFETCH(QString, url);
        QFETCH(int, line);
        ProbeRig rig(url);
        // A query reaches both the parser and the file name check.
        rig.download.doCommand(AdcQueryInfo);
        const AbstractError error = rig.download.lastError();
        if (line == 0) {
            QCOMPARE(error.code, 0);
            QCOMPARE(rig.download.parameters().kind, 1);
            return;
        }
        QCOMPARE(error.code, 7);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(error.source, "testdownload," + std::to_string(line));
        QVERIFY(error.description.empty());
        QVERIFY(rig.download.info().files.isEmpty());
        // Error 359 comes after a successful parse, so `kind` is already 1 there; the other
        // failures leave the parameters untouched.
        if (line != 359)
            QCOMPARE(rig.download.parameters().kind, 0);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "10" << qint64(10);
        QTest::newRow("k") << "10k" << qint64(10240);
        QTest::newRow("M") << "2M" << qint64(2097152);
        QTest::newRow("g") << "1g" << qint64(1073741824);
        QTest::newRow("max") << "9223372036854775807" << qint64(9223372036854775807);
        // 8589934591 * 2^30 is 2^63 - 2^30, the largest whole number of g that fits; one more
        // gives 2^63.
        QTest::newRow("largest g") << "8589934591g" << qint64(8589934591) * 1073741824;
        QTest::newRow("too large g") << "8589934592g" << qint64(-1);
        QTest::newRow("bare suffix") << "k" << qint64(-1);
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        // Starting from -1 lets the last comparison also show that a failed parse left the value
        // alone.
        qint64 parsed = -1;
        const bool ok = TestDownloadParameters::parseAmount(text, parsed);
        QCOMPARE(ok, value != -1);
        QCOMPARE(parsed, value);
    }

    void parametersSurviveNewRecords()
    {
        ProbeRig rig("test://dsd/f?size=4&from=2&to=1&interval=1");
        rig.download.doCommand(AdcStart);
        rig.download.doCommand(AdcStop);
        auto info = rig.download.info();
        // This host would fail with 388 if parsed, so the later start shows that the held
        // parameters are reused.
        info.source.url = QUrl("test://broken");
        info.moduleUid = "other";
        QVERIFY(rig.download.setInfo(info));
        QCOMPARE(rig.download.info().moduleUid, QString("downloadsprobe"));
        rig.download.doCommand(AdcStart);
        QVERIFY(rig.download.isRunning());
        QCOMPARE(rig.download.parameters().size, 4);
    }

    void module()
    {
        TestDownloadsModule module;
        QCOMPARE(module.uniqueId(), QString("downloadsprobe"));
        QVERIFY(module.supportedSource(QUrl("test://dsd/f?from=2&to=1&interval=1")));
        QVERIFY(!module.supportedSource(QUrl("tests://dsd/f")));
        QVERIFY(!module.supportedSource(QUrl("https://dsd/f")));
        QVERIFY(!module.supportedSource(QUrl()));
        QObject parent;
        // The parent also owns the download; `d` is declared later and so is deleted first, which
        // detaches it from the parent.
        auto d = module.createDownload(5, &parent);
        QVERIFY(qobject_cast<TestDownload*>(d.get()));
        QCOMPARE(d->id(), 5);
        QCOMPARE(d->info().moduleUid, QString("downloadsprobe"));
        QCOMPARE(d->supportedDestinations(), QSet<AbstractDownloadDestinationType>{DdtFolder});
        QVERIFY(QMetaType::fromName("AbstractDownloadPersistentInfo").isValid());
        QVERIFY(QMetaType::fromName("QVector<qint64>").isValid());
    }
};

// Runs with a QCoreApplication, so no display is needed, while timers and polling still have an
// event loop.
QTEST_GUILESS_MAIN(TestTestDownload)
#include "tst_testdownload.moc"
