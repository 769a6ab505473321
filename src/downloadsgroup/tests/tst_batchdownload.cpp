/*
 * Checks the batch parent and its module without a network or an event loop. Signals arrive during
 * the call that causes them, so results are compared right after it. BatchSignalLog keeps the
 * order across two signals, which separate spies would not show; QSignalSpy serves where the count
 * is enough.
 */
#include "batchdownload.h"
#include "batchdownloadsmodule.h"

#include <QSignalSpy>
#include <QTest>
#include <climits>

namespace {

// Records running(...) and changed(...) in the order they come.
struct BatchSignalLog
{
    QStringList events;
    // The lambdas capture this, so the log must stay in place, uncopied, for as long as the
    // download may emit.
    explicit BatchSignalLog(BatchDownload& d)
    {
        QObject::connect(&d, &AbstractNetworkConsumerWithExtraTasks::running,
                         [this](bool r) { events << (r ? "running(true)" : "running(false)"); });
        QObject::connect(&d, &AbstractDownload::changed,
                         [this](bool c) { events << (c ? "changed(true)" : "changed(false)"); });
    }
    // Empties the log, so that the next comparison sees the events of the next command alone.
    QStringList take() { return std::exchange(events, {}); }
};

} // namespace

class TestBatchDownload : public QObject
{
    Q_OBJECT
private slots:
    void commandsSignalInOrder()
    {
        BatchDownload d(3);
        BatchSignalLog log(d);
        QCOMPARE(d.info().moduleUid, QString("downloadsgroup"));
        QCOMPARE(d.info().flags & 0xC080, quint64(0xC080));

        // A query goes through the running cycle but must not finish the download.
        d.doCommand(AdcQueryInfo);
        QCOMPARE(log.take(), QStringList({"running(true)", "running(false)"}));
        QVERIFY(!d.info().isFinished());

        d.doCommand(AdcStart);
        // The record changes between the two running signals, so a listener to running(false)
        // already finds it finished.
        QCOMPARE(log.take(), QStringList({"running(true)", "changed(false)", "running(false)"}));
        QVERIFY(d.info().isFinished());
        QVERIFY(d.info().finishedTime.isValid());
        QVERIFY(!d.isRunning());

        // Already finished: the cycle repeats, but without a changed signal.
        d.doCommand(AdcStart);
        QCOMPARE(log.take(), QStringList({"running(true)", "running(false)"}));

        // Ignored commands leave no trace, and AdcRestart does not undo the finished state.
        for (auto cmd : {AdcStop, AdcRestart, AdcCheckRemoteResourceChanged, AdcFinalize})
            d.doCommand(cmd);
        QVERIFY(log.take().isEmpty());
        QVERIFY(d.info().isFinished());
    }

    void foreignRecordKeepsOwnFields()
    {
        BatchDownload d(3);
        AbstractDownloadPersistentInfo foreign;
        foreign.moduleUid = "downloadsweb";
        foreign.flags = 0x1;
        foreign.title = "t";
        QVERIFY(d.setInfo(foreign));
        QCOMPARE(d.info().moduleUid, QString("downloadsgroup"));
        // The foreign 0x1 survives beside the forced bits: 0x1 | 0xC080 is 0xC081.
        QCOMPARE(d.info().flags, quint64(0xC081));
        QCOMPARE(d.info().title, QString("t"));

        // Created after setInfo, so that the signal from that call is not counted.
        QSignalSpy changed(&d, &AbstractDownload::changed);
        foreign.flags = 0;
        QVERIFY(d.updateInfoFields(foreign, AbstractDownloadPersistentInfo::Flags, BfumSet));
        // Setting 0 clears 0x1, then the forced bits come back. The record did change, hence one
        // signal.
        QCOMPARE(d.info().flags, quint64(0xC080));
        QCOMPARE(changed.size(), 1);
        foreign.flags = 0xC080;
        QVERIFY(d.updateInfoFields(foreign, AbstractDownloadPersistentInfo::Flags, BfumSet));
        // The flags already had this value, so the count stays at 1.
        QCOMPARE(changed.size(), 1);

        AbstractDownloadPersistentInfo withError;
        withError.setLastError(AbstractError(1, "HttpError", ""));
        d.setInfo(withError);
        QCOMPARE(d.lastError().code, 1);
        d.clearLastError();
        QCOMPARE(d.lastError().code, 0);
        QVERIFY(d.supportedDestinations().isEmpty());
        QCOMPARE(d.speed(NetworkTrafficDirection::Download, true), 0);
        QVERIFY(d.tasksProgress().isEmpty());
    }

    void moduleClaimsNothing()
    {
        BatchDownloadsModule module;
        QCOMPARE(module.uniqueId(), QString("downloadsgroup"));
        QCOMPARE(module.supportedSourceCheckPriority(), INT_MIN);
        // An empty, a malformed, a web and a local address: none may be claimed.
        for (const char* url : {"", "not a url", "https://a.example/", "file:///tmp/x"})
            QVERIFY(!module.supportedSource(QUrl(url)));
        QObject parent;
        // Declared after the parent, the pointer is destroyed first and the download leaves its
        // parent; the other way round it would be deleted twice.
        auto d = module.createDownload(9, &parent);
        QVERIFY(qobject_cast<BatchDownload*>(d.get()));
        QCOMPARE(d->id(), 9);
        QCOMPARE(d->parent(), &parent);
    }
};

QTEST_GUILESS_MAIN(TestBatchDownload)
#include "tst_batchdownload.moc"
