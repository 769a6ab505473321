/*
 * Checks that the flag trackers over the persistent and the run-time keeper report a flag word
 * only when it differs from the last one known for that id, with an unknown id counting as 0.
 * FlagsRig carries the data path: a test writes to the keeper chosen by the table row, the
 * matching tracker reacts, and a spy holds what it emitted. The tracker has to exist before
 * listening starts, and listening has to start before the spy is read. The last test leaves the
 * rig out and compares DownloadsFlagsMemory, round by round, with a plain hash that goes through
 * the same operations.
 */
#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "downloadsflagsmemory.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <QTest>

namespace {
using FlagsInfo = AbstractDownloadPersistentInfo;

// One flagsChanged as text: "id:prev>current" entries in emitted order.
QStringList flagsChangesOf(const QSignalSpy& spy, int index)
{
    const auto args = spy.at(index);
    const auto ids = args.at(0).value<QList<qint64>>();
    const auto prev = args.at(1).value<QList<quint64>>();
    const auto cur = args.at(2).value<QList<quint64>>();
    QStringList out;
    for (int i = 0; i < ids.size(); ++i)
        out << QString("%1:%2>%3").arg(ids[i]).arg(prev.value(i), 0, 16).arg(cur.value(i), 0, 16);
    // Sorted as text, so the result does not depend on the order inside the signal. An expected
    // list with several entries must be in text order too: "10:0>1" comes before "2:0>1".
    std::sort(out.begin(), out.end());
    return out;
}

FlagsInfo flagsInfo(quint64 flags)
{
    FlagsInfo info;
    info.flags = flags;
    return info;
}

// The persistent and the run-time keeper driven alike, so one table serves both trackers.
struct FlagsRig
{
    // Selects the keeper that the methods below write to; both keepers are created, but the other
    // one stays empty.
    bool runTime;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> infos2 =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    // Kept as QObject because the tracker's class depends on runTime. The spy is declared after
    // the tracker, so it is destroyed first, while the object it watches still exists.
    std::unique_ptr<QObject> tracker;
    std::unique_ptr<QSignalSpy> spy;

    explicit FlagsRig(bool isRunTime) : runTime(isRunTime) {}

    // Without `heard`, nothing listens to the tracker until listen().
    void start(bool heard = true)
    {
        if (runTime)
            tracker = std::make_unique<AbstractDownloadsRunTimeInfosFlagsTracker>(infos2);
        else
            tracker = std::make_unique<AbstractDownloadsInfosFlagsTracker>(infos);
        if (heard)
            listen();
    }
    // Needs the tracker that start() creates. The spy records only what is emitted from here on,
    // and a second call would replace it together with its recorded signals.
    void listen()
    {
        // The signal is given as a member pointer, so the stored QObject must be cast back to the
        // class that start() created for the same runTime.
        if (runTime)
            spy = std::make_unique<QSignalSpy>(static_cast<AbstractDownloadsRunTimeInfosFlagsTracker*>(tracker.get()),
                                               &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged);
        else
            spy = std::make_unique<QSignalSpy>(static_cast<AbstractDownloadsInfosFlagsTracker*>(tracker.get()),
                                               &AbstractDownloadsInfosFlagsTracker::flagsChanged);
    }
    // Adds the id when the keeper does not have it and otherwise replaces its flags, so the tests
    // need not care which of the two applies.
    void set(qint64 id, quint64 flags)
    {
        if (runTime && !infos2->contains(id)) {
            AbstractDownloadRunTimeInfo rt;
            rt.flags = flags;
            infos2->setInfo(id, rt);
        } else if (runTime) {
            // The all-ones argument covers every bit, so bits missing from the new word are
            // cleared as well: going from 0x5 to 0x4 must drop bit 0.
            infos2->updateFlags(id, flags, ~quint64(0));
        } else if (infos->contains(id)) {
            infos->update(id, flagsInfo(flags));
        } else {
            infos->add(id, flagsInfo(flags));
        }
    }
    // Emits changed even when the word stays.
    void touch(qint64 id)
    {
        // Invoked by its name as text, which the compiler does not check, so the string and the
        // argument type must follow any change in the keeper.
        if (runTime)
            QMetaObject::invokeMethod(infos2.data(), "changed", Q_ARG(QList<qint64>, QList<qint64>{id}));
        else
            infos->notifyChangedOutside({id}, false);
    }
    void remove(qint64 id)
    {
        if (runTime)
            infos2->forceRemove({id});
        else
            infos->remove({id});
    }
    void reset(const QList<std::pair<qint64, quint64>>& records)
    {
        if (runTime) {
            AbstractDownloadsRunTimeInfosKeeper::InfosList list;
            for (const auto& [id, flags] : records) {
                AbstractDownloadRunTimeInfo rt;
                rt.flags = flags;
                list.append({id, rt});
            }
            infos2->reset(list);
        } else {
            // This keeper takes a hash of shared records, so the order of the given list is lost
            // here, and an id given twice would keep its last flags.
            AbstractDownloadsInfosKeeper::InfosHash hash;
            for (const auto& [id, flags] : records)
                hash.insert(id, QSharedPointer<FlagsInfo>::create(flagsInfo(flags)));
            infos->reset(hash);
        }
    }
};
} // namespace

class TestFlagTrackers : public QObject
{
    Q_OBJECT
private slots:
    void reportsOnlyRealChanges_data()
    {
        QTest::addColumn<bool>("runTime");
        QTest::newRow("persistent") << false;
        QTest::newRow("run-time") << true;
    }
    // Runs the steps on one rig without starting afresh, so each step builds on the state left by
    // those before it; inserting or moving one changes the previous values that later steps
    // expect.
    void reportsOnlyRealChanges()
    {
        QFETCH(bool, runTime);
        FlagsRig rig(runTime);
        rig.start();
        struct Step
        {
            const char* what;
            std::function<void()> act;
            // The single entry "-" stands for no emission at all; anything else is the full
            // content of exactly one signal.
            QStringList reported; // one emission
        };
        // Id 2 shows the rule: 0 to 5 is reported, 5 to 4 is reported, and after removal the same
        // 4 counts from 0 again. The first reset drops id 2 without a word, keeps id 1 at 0 and
        // reports only id 3.
        const QList<Step> steps{
            {"flags 0: nothing reported", [&] { rig.set(1, 0); }, {"-"}},
            {"0x5 reported from 0", [&] { rig.set(2, 0x5); }, {"2:0>5"}},
            {"the same value again", [&] { rig.touch(2); }, {"-"}},
            {"a change", [&] { rig.set(2, 0x4); }, {"2:5>4"}},
            {"removal reports nothing", [&] { rig.remove(2); }, {"-"}},
            {"re-added starts from 0", [&] { rig.set(2, 0x4); }, {"2:0>4"}},
            {"reset keeping one, dropping one, changing one",
             [&] { rig.reset({{1, 0}, {3, 0x10}}); }, {"3:0>10"}},
            {"a reset that changes nothing", [&] { rig.reset({{1, 0}, {3, 0x10}}); }, {"-"}},
        };
        for (const Step& step : steps) {
            // Cleared before the action, so the checks below see only this step's signals.
            rig.spy->clear();
            step.act();
            if (step.reported == QStringList{"-"}) {
                QVERIFY2(rig.spy->isEmpty(), step.what);
                continue;
            }
            QVERIFY2(rig.spy->size() == 1, step.what);
            QVERIFY2(flagsChangesOf(*rig.spy, 0) == step.reported,
                     qPrintable(QString(step.what) + ": " + flagsChangesOf(*rig.spy, 0).join(',')));
        }
    }

    void trackerOnAFilledKeeperStartsWithAReset_data() { reportsOnlyRealChanges_data(); }
    void trackerOnAFilledKeeperStartsWithAReset()
    {
        QFETCH(bool, runTime);
        FlagsRig rig(runTime);
        // Written before the tracker exists. The later change must read 1>3 and not 0>3, which
        // shows that the tracker took its starting words from the keeper.
        rig.set(1, 0x1);
        rig.set(2, 0);
        rig.start();
        rig.set(1, 0x3);
        QCOMPARE(flagsChangesOf(*rig.spy, 0), QStringList{"1:1>3"});
    }

    void largeResetGivesOneSignal_data() { reportsOnlyRealChanges_data(); }
    void largeResetGivesOneSignal()
    {
        QFETCH(bool, runTime);
        FlagsRig rig(runTime);
        rig.start();
        QList<std::pair<qint64, quint64>> records;
        for (qint64 id = 1; id <= 10000; ++id)
            records.append({id, quint64(id % 3)});
        rig.reset(records);
        QCOMPARE(rig.spy->size(), 1);
        // Ids divisible by 3 get the word 0, equal to the unknown state, and are not reported:
        // 10000 - 3333 = 6667.
        QCOMPARE(rig.spy->at(0).at(0).value<QList<qint64>>().size(), 6667);
    }

    // A reset that nobody hears (the engine's load) leaves the memory the
    // later changes are told from, also those that come at once after it;
    // a heard reset after it is told from that memory.
    void unheardResetIsTheBaseOfTheNextChanges_data() { reportsOnlyRealChanges_data(); }
    void unheardResetIsTheBaseOfTheNextChanges()
    {
        QFETCH(bool, runTime);
        FlagsRig rig(runTime);
        rig.start(false);
        QList<std::pair<qint64, quint64>> records;
        for (qint64 id = 1; id <= 50000; ++id)
            records.append({id, quint64(id % 5)});
        // Each id gets its remainder by 5 while no spy is attached, so 49999 starts with 4, and 1,
        // 2 and 3 start with their own number.
        rig.reset(records);
        rig.listen();
        // Of these five calls two are reported: 49999 goes from 4 to 10 in hex, and 2 comes back
        // from 0 after its removal. Ids 3 and 1 keep their words, and the removal itself is
        // silent.
        rig.set(49999, 0x10);
        rig.touch(3);
        rig.set(1, 1);
        rig.remove(2);
        rig.set(2, 0x2);
        QCOMPARE(rig.spy->size(), 2);
        QCOMPARE(flagsChangesOf(*rig.spy, 0), QStringList{"49999:4>10"});
        QCOMPARE(flagsChangesOf(*rig.spy, 1), QStringList{"2:0>2"});
        rig.spy->clear();
        // Id 1 keeps its word and id 7 still has 2 from the unheard reset, as 7 % 5 = 2. The
        // thousands of dropped ids must not appear in the signal.
        rig.reset({{1, 1}, {7, 0x20}});
        QCOMPARE(rig.spy->size(), 1);
        QCOMPARE(flagsChangesOf(*rig.spy, 0), QStringList{"7:2>20"});
    }

    // The memory against a plain map, over notes in rising, falling and
    // random order (the flat table's appends, its waiting additions and their
    // merges), removals of both, and resets from sorted, shuffled and
    // repeated pairs.
    void memoryAgreesWithAPlainMap_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("rising") << "rising";
        QTest::newRow("falling") << "falling";
        QTest::newRow("random") << "random";
    }
    void memoryAgreesWithAPlainMap()
    {
        QFETCH(QString, order);
        // The fixed seed repeats the same sequence on each run, so a failing round can be
        // reproduced.
        QRandomGenerator random(81);
        DownloadsFlagsMemory memory;
        QHash<qint64, quint64> model;
        // Works out the entry the memory should give for one note and then updates the model, so
        // it must run once per id and in the order of the notes.
        const auto expectNote = [&](qint64 id, quint64 current, QStringList& out) {
            const quint64 prev = model.value(id, 0);
            if (prev != current)
                out << QString("%1:%2>%3").arg(id).arg(prev).arg(current);
            model[id] = current;
        };
        // Keeps the order of the entries and prints decimal numbers, unlike flagsChangesOf, so the
        // comparisons also check the order in which changes are listed.
        const auto asText = [](const DownloadsFlagsMemory::Changes& changes) {
            QStringList out;
            for (qsizetype i = 0; i < changes.ids.size(); ++i)
                out << QString("%1:%2>%3").arg(changes.ids[i]).arg(changes.prevFlags[i]).arg(changes.currentFlags[i]);
            return out;
        };
        QList<qint64> ids;
        for (qint64 id = 1; id <= 600; ++id)
            ids.append(id);
        for (int round = 0; round < 6; ++round) {
            // The list is reversed in place each round, so in the falling row even rounds run from
            // 600 down to 1 and odd rounds from 1 up to 600.
            if (order == "falling")
                std::reverse(ids.begin(), ids.end());
            else if (order == "random")
                std::shuffle(ids.begin(), ids.end(), random);
            // Even rounds note the whole list at once (over an empty memory
            // in rising order, the start's case, without a note of each).
            DownloadsFlagsMemory::Changes changes;
            QStringList expected;
            QList<quint64> words;
            for (qint64 id : std::as_const(ids)) {
                // Only four possible words, so unchanged values and zeros come up often and the
                // unreported cases are exercised too.
                const quint64 word = random.bounded(4);
                words.append(word);
                if (round % 2 == 1)
                    memory.note(id, word, changes);
                expectNote(id, word, expected);
            }
            if (round % 2 == 0)
                changes = memory.note(ids, words);
            QCOMPARE(asText(changes), expected);

            QList<qint64> gone;
            for (qint64 id : std::as_const(ids)) {
                if (random.bounded(5) == 0)
                    gone.append(id);
            }
            // Memory and model must forget the same ids; in the next round these count from 0
            // again.
            memory.forget(gone);
            for (qint64 id : std::as_const(gone))
                model.remove(id);

            if (round % 2 == 1) {
                QList<std::pair<qint64, quint64>> pairs;
                QHash<qint64, quint64> fresh;
                // Steps of 1 to 3 leave gaps, so the reset drops some known ids, and it brings in
                // ids above 600 that the notes never use.
                for (qint64 id = 1; id <= 700; id += 1 + qint64(random.bounded(3))) {
                    pairs.append({id, random.bounded(4)});
                    if (round == 3)
                        pairs.append({id, random.bounded(4)}); // the last counts
                }
                if (round == 5)
                    std::shuffle(pairs.begin(), pairs.end(), random);
                // Assigning in list order lets the last pair win: (4, 1) followed by (4, 3) leaves
                // 3 and may give one entry only.
                for (const auto& [id, word] : std::as_const(pairs))
                    fresh[id] = word;
                QStringList resetExpected;
                // A reset is expected to list its changes by rising id, even from shuffled pairs;
                // dropped ids get no entry.
                QList<qint64> sortedIds = fresh.keys();
                std::sort(sortedIds.begin(), sortedIds.end());
                for (qint64 id : std::as_const(sortedIds)) {
                    const quint64 prev = model.value(id, 0);
                    if (prev != fresh[id])
                        resetExpected << QString("%1:%2>%3").arg(id).arg(prev).arg(fresh[id]);
                }
                QCOMPARE(asText(memory.reset(pairs)), resetExpected);
                model = fresh;
            }
            if (round == 3) { // emptied: the next whole list starts from nothing again
                // Goes up to 700 and not 600, because the reset above may have stored ids beyond
                // the noted range.
                QList<qint64> all;
                for (qint64 id = 1; id <= 700; ++id)
                    all.append(id);
                memory.forget(all);
                model.clear();
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFlagTrackers)
#include "tst_flagtrackers.moc"
