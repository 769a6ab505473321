// The merge chooser and the expired-downloads notifier as state tables: the
// questions and marks the engine sends, what QML takes and answers, and what
// each emits.
#include "downloads/cppqmlabstractdownloadmergetaskoptions.h"
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"
#include "downloads/cppqmlexpireddownloadsnotifier.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "testlogcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Single bits of the 64-bit flag word, so both together are 0x1800 and each can be tested alone.
constexpr quint64 Expired = 0x1000;
constexpr quint64 StartedByUser = 0x800;

// Fills the option names and the "just add new" mark; the other fields, start among them, keep
// their defaults.
AbstractDownloadMergeTaskOptions offered(const QStringList& options, bool addNew)
{
    AbstractDownloadMergeTaskOptions o;
    o.mo.options = options;
    o.dontMergeJustAddNew = addNew;
    return o;
}

// The engine-side objects the notifier listens to, real ones.
struct EngineSide
{
    // Member order matters here. Members are built from top to bottom and each later one takes
    // earlier ones as arguments, so the notifier comes after all its sources and the spies after
    // the notifier. Destruction runs the other way round.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summaries =
        QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(infos, runTime);
    QSharedPointer<AbstractDownloadsTracker> tracker =
        QSharedPointer<AbstractDownloadsTracker>::create(infos, runTime, summaries, nullptr);
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags =
        QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker>::create(runTime);
    CppQmlExpiredDownloadsNotifier notifier{tracker, infos, runTime, flags};
    QSignalSpy hasNew{&notifier, &CppQmlExpiredDownloadsNotifier::hasNewExpiredDownloadsChanged};
    QSignalSpy notAnymore{&notifier, &CppQmlExpiredDownloadsNotifier::notExpiredAnymore};

    // Reports a change for one download through the signal alone. The flags stored in runTime are
    // not touched, so the lists are all the receiver has to go by.
    void flagsChange(qint64 id, quint64 before, quint64 after)
    {
        emit flags->flagsChanged({id}, {before}, {after});
    }
    // The failure signal carries ids only, so the flags must be stored in runTime before it is
    // emitted; a receiver that looks them up would otherwise see the old ones.
    void fail(qint64 id, quint64 runTimeFlags)
    {
        AbstractDownloadRunTimeInfo info = runTime->info(id);
        info.flags = runTimeFlags;
        runTime->setInfo(id, info);
        emit tracker->downloadsFailed({id});
    }
};

} // namespace

// The chooser tests play both sides: the engine calls choose and abortChoose, QML calls
// nextNewDownloadPendingId, commit and requestAborted. The notifier tests go through EngineSide,
// where emitted signals stand for the engine, and then read the ids as QML would.
class TestCppQmlMergeAndExpired : public QObject
{
    Q_OBJECT

private slots:
    void mergeQuestionAnsweredWithEditedOptions()
    {
        CppQmlAbstractDownloadsMergeOptionsChooser chooser;
        QSignalSpy got(&chooser, &CppQmlAbstractDownloadsMergeOptionsChooser::gotMergeRequest);
        QSignalSpy count(&chooser, &CppQmlAbstractDownloadsMergeOptionsChooser::pendingNewDownloadIdsCountChanged);
        // This signal, declared in the base class, is the one that carries the answer back to the
        // engine.
        QSignalSpy choosen(&chooser, &AbstractDownloadsMergeOptionsChooser::choosen);

        // With nothing pending, ids read as -1 and option objects as null.
        QCOMPARE(chooser.nextNewDownloadPendingId(), -1);
        QCOMPARE(chooser.existingDownloadId(7), -1);
        QCOMPARE(chooser.choosenOptions(7), nullptr);
        QCOMPARE(chooser.allOptions(7), nullptr);

        // New download 7 collides with existing download 3. The third argument holds the options
        // chosen so far, here none, and the fourth holds everything on offer.
        chooser.choose(7, 3, offered({}, false), offered({"mirrors", "cookies"}, true));
        QCOMPARE(count.count(), 1);
        QCOMPARE(got.count(), 1);
        QCOMPARE(got.at(0).at(0).toLongLong(), 7);
        QCOMPARE(got.at(0).at(1).toLongLong(), 3);
        QCOMPARE(chooser.pendingNewDownloadIdsCount(), 1);
        QCOMPARE(chooser.nextNewDownloadPendingId(), 7);
        // Asking again gives the same id: reading does not take the question off the queue, it
        // stays until it is answered.
        QCOMPARE(chooser.nextNewDownloadPendingId(), 7);
        QCOMPARE(chooser.existingDownloadId(7), 3);

        auto* chosen = qobject_cast<CppQmlAbstractDownloadMergeTaskOptions*>(chooser.choosenOptions(7));
        auto* all = qobject_cast<CppQmlAbstractDownloadMergeTaskOptions*>(chooser.allOptions(7));
        QVERIFY(chosen && all);
        QCOMPARE(all->textOptions(), QStringList({"mirrors", "cookies"}));
        QVERIFY(all->dontMergeJustAddNew());

        QSignalSpy textChanged(chosen, &CppQmlAbstractDownloadMergeTaskOptions::textOptionsChanged);
        QSignalSpy startChanged(chosen, &CppQmlAbstractDownloadMergeTaskOptions::startChanged);
        // Only real changes signal. "mirrors" on is the first, its repeat and switching off the
        // absent name count nothing, "cookies" on is the second and off the third. That leaves
        // "mirrors" as the only chosen option.
        chosen->enableTextOption("mirrors", true);
        chosen->enableTextOption("mirrors", true);
        chosen->enableTextOption("absent", false);
        chosen->enableTextOption("cookies", true);
        chosen->enableTextOption("cookies", false);
        chosen->setStart(true);
        chosen->setStart(true);
        QCOMPARE(textChanged.count(), 3);
        QCOMPARE(startChanged.count(), 1);

        chooser.commit(7, false);
        QCOMPARE(choosen.count(), 1);
        QCOMPARE(choosen.at(0).at(0).toLongLong(), 7);
        QCOMPARE(choosen.at(0).at(1).toLongLong(), 3);
        QCOMPARE(choosen.at(0).at(2).toBool(), false);
        // The answer holds the edits made through the chosen object: one option left and start
        // set.
        const auto answer = choosen.at(0).at(3).value<AbstractDownloadMergeTaskOptions>();
        QCOMPARE(answer.mo.options, QStringList{"mirrors"});
        QVERIFY(answer.start);
        QCOMPARE(chooser.pendingNewDownloadIdsCount(), 0);
        QCOMPARE(count.count(), 2);

        // Unknown ids change nothing.
        chooser.commit(7, true);
        chooser.requestAborted(7);
        QCOMPARE(choosen.count(), 1);
        QCOMPARE(count.count(), 2);
    }

    void withdrawnQuestions_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("closeByRequestAborted");
        QTest::addColumn<int>("abortSignals");
        // The spy on the count is attached after choose, so the single expected signal is the one
        // for the removal.
        QTest::addColumn<int>("countSignalsAfterChoose");
        // A question QML has not fetched yet can vanish without an abort signal. Once fetched, QML
        // must be told and has to close it itself, in either of two ways.
        QTest::newRow("not shown: removed at once") << false << false << 0 << 1;
        QTest::newRow("shown, then committed") << true << false << 1 << 1;
        QTest::newRow("shown, then requestAborted") << true << true << 1 << 1;
    }

    void withdrawnQuestions()
    {
        QFETCH(bool, shown);
        QFETCH(bool, closeByRequestAborted);
        CppQmlAbstractDownloadsMergeOptionsChooser chooser;
        QSignalSpy aborted(&chooser, &CppQmlAbstractDownloadsMergeOptionsChooser::gotAbortMergeRequest);
        QSignalSpy choosen(&chooser, &AbstractDownloadsMergeOptionsChooser::choosen);
        chooser.choose(5, 1, offered({}, false), offered({}, false));
        // Attached only now, so that the signal from choose is not counted.
        QSignalSpy count(&chooser, &CppQmlAbstractDownloadsMergeOptionsChooser::pendingNewDownloadIdsCountChanged);

        // requestAborted of a question the engine did not withdraw keeps it.
        chooser.requestAborted(5);
        QCOMPARE(chooser.pendingNewDownloadIdsCount(), 1);

        // Fetching the id is what marks the question as shown; it makes the difference between the
        // first row and the other two.
        if (shown)
            QCOMPARE(chooser.nextNewDownloadPendingId(), 5);
        chooser.abortChoose(5, 1);
        QTEST(int(aborted.count()), "abortSignals");
        if (shown) {
            // A shown question stays pending after the withdrawal, so that its option objects are
            // still there until QML closes it.
            QCOMPARE(chooser.pendingNewDownloadIdsCount(), 1);
            if (closeByRequestAborted)
                chooser.requestAborted(5);
            else
                chooser.commit(5, false);
        }
        QCOMPARE(chooser.pendingNewDownloadIdsCount(), 0);
        QTEST(int(count.count()), "countSignalsAfterChoose");
        // A withdrawn question sends no answer, not even when it is closed with commit.
        QCOMPARE(choosen.count(), 0);
    }

    void secondChooseReplacesAndOtherThreadsRepost()
    {
        CppQmlAbstractDownloadsMergeOptionsChooser chooser;
        QSignalSpy got(&chooser, &CppQmlAbstractDownloadsMergeOptionsChooser::gotMergeRequest);
        chooser.choose(9, 1, offered({}, false), offered({"a"}, false));
        // The same new id again: the existing id goes from 1 to 2 and QML is told twice, but there
        // is still one question.
        chooser.choose(9, 2, offered({}, false), offered({"b"}, false));
        QCOMPARE(got.count(), 2);
        QCOMPARE(chooser.pendingNewDownloadIdsCount(), 1);
        QCOMPARE(chooser.existingDownloadId(9), 2);

        // The engine's chooser asks from its own thread.
        QThread engine;
        QObject engineObject;
        // A functor runs in the thread of its context object, so this object has to live in the
        // engine thread.
        engineObject.moveToThread(&engine);
        engine.start();
        QMetaObject::invokeMethod(
            &engineObject, [&] {
                chooser.choose(10, 4, offered({}, false), offered({}, false));
                chooser.abortChoose(9, 2);
            },
            Qt::BlockingQueuedConnection);
        // The blocking call has returned, so both chooser calls were made and the references
        // captured by the lambda are no longer in use.
        engine.quit();
        engine.wait();
        QCOMPARE(got.count(), 2); // not yet: re-posted to the chooser's thread
        QTRY_COMPARE(got.count(), 3);
        // Question 9 was not fetched by QML, so the re-posted withdrawal removes it at once.
        // Question 10 is left alone.
        QTRY_COMPARE(chooser.existingDownloadId(9), -1);
        QCOMPARE(chooser.existingDownloadId(10), 4);
    }

    // Follows one download through the states queued, open and finished. In each of them it counts
    // as already announced, and only a failure that carries the StartedByUser bit queues it again.
    void expiredDownloadAnnouncedOnceUntilUserStartsIt()
    {
        EngineSide e;
        e.flagsChange(1, 0, Expired);
        QCOMPARE(e.hasNew.count(), 1);
        QVERIFY(e.notifier.hasNewExpiredDownloads());
        // Set again while queued, or failing while queued: nothing.
        e.flagsChange(1, Expired, Expired);
        e.fail(1, Expired);
        QCOMPARE(e.hasNew.count(), 1);

        QCOMPARE(e.notifier.nextNewExpiredDownloadId(), 1);
        QCOMPARE(e.hasNew.count(), 1); // the last id signals after the call returns
        // The signal for the emptied queue needs a turn of the event loop, so the count goes from
        // 1 to 2 only while this line waits.
        QTRY_COMPARE(e.hasNew.count(), 2);
        QVERIFY(!e.notifier.hasNewExpiredDownloads());
        QCOMPARE(e.notifier.nextNewExpiredDownloadId(), -1);

        // Open: failing again queues nothing; closed: still notified, so no.
        e.fail(1, Expired);
        // Finishing the notification does not make the download eligible; the next failure must
        // stay silent.
        e.notifier.onExpiredDownloadNotificationFinished(1);
        e.fail(1, Expired);
        QCOMPARE(e.hasNew.count(), 2);
        QVERIFY(!e.notifier.hasNewExpiredDownloads());

        // After a start by the user it is announced again.
        e.fail(1, Expired | StartedByUser);
        // The flags are now 0x1800. The signal comes at once this time, because the queue went
        // from empty to filled.
        QCOMPARE(e.hasNew.count(), 3);
        QCOMPARE(e.notifier.nextNewExpiredDownloadId(), 1);
        QTRY_COMPARE(e.hasNew.count(), 4);

        // A failed download without the mark is no news.
        e.fail(2, StartedByUser);
        QCOMPARE(e.hasNew.count(), 4);
        QCOMPARE(e.notAnymore.count(), 0);
    }

    void expiredDownloadWithdrawn()
    {
        EngineSide e;
        e.flagsChange(1, 0, Expired);
        e.flagsChange(2, 0, Expired);
        // The test does not rely on which id comes first; the other one is taken as the queued
        // one.
        const qint64 open = e.notifier.nextNewExpiredDownloadId();
        const qint64 queued = open == 1 ? 2 : 1;

        // Removal while open withdraws the dialog and forgets the download.
        emit e.infos->removed({open});
        QCOMPARE(e.notAnymore.count(), 1);
        QCOMPARE(e.notAnymore.at(0).at(0).toLongLong(), open);

        // A flag cleared while only queued empties the queue quietly.
        const int before = int(e.hasNew.count());
        // The download was not open, so there is no dialog to withdraw: hasNew signals once for
        // the emptied queue and notExpiredAnymore stays at 1.
        e.flagsChange(queued, Expired, 0);
        QCOMPARE(e.notAnymore.count(), 1);
        QCOMPARE(int(e.hasNew.count()), before + 1);
        QVERIFY(!e.notifier.hasNewExpiredDownloads());

        // Forgotten downloads are eligible again.
        e.fail(open, Expired);
        // This failure had no StartedByUser bit, which would not be enough for a download still
        // remembered as announced. It is enough here because the removal dropped that memory.
        QVERIFY(e.notifier.hasNewExpiredDownloads());
    }

    void flagListsOfUnequalLengthAreReadAsFarAsAllReach()
    {
        // Created first, so that it already captures when the engine objects start to work.
        TestLogCapture log;
        EngineSide e;
        // The lists have 3, 2 and 3 entries, so only the first two positions can be read in all of
        // them. Id 3 has no earlier flags and is left out.
        emit e.flags->flagsChanged({1, 2, 3}, {0, 0}, {Expired, Expired, Expired});
        // The operands may be evaluated in either order, and ids 1 and 2 add up to 3 both ways. If
        // id 3 had been queued as well, the next call would return it and not -1.
        QCOMPARE(e.notifier.nextNewExpiredDownloadId() + e.notifier.nextNewExpiredDownloadId(), 3);
        QCOMPARE(e.notifier.nextNewExpiredDownloadId(), -1);
        QTRY_VERIFY(log.text().contains("[CppQmlExpiredDownloadsNotifier]: flag lists of unequal length (3, 2, 3)"));
    }
};

QTEST_GUILESS_MAIN(TestCppQmlMergeAndExpired)
#include "tst_cppqmlmergeandexpired.moc"
