/*
 * Exercises the download base class, the version selector and the downloads pack through in-memory
 * fakes, with no network transfer. Tests set the public fields of a FakeDownload, call the real
 * method and check the record, the selected index or the emitted signals. Version lists are
 * written as short strings, which version() parses and specs() prints back, so a row in a data
 * table reads like the list it stands for. The pack tests share fakes made by fake(); the pack is
 * asked questions whose answers it has to collect from its members. Expected values in the tables
 * are indexes into the list in its written order, or the whole list after sorting.
 */
#include "fakedownload.h"

#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadspack.h"

#include <QSignalSpy>
#include <QTest>

using Selector = AbstractDownloadResourceVersionSelector;
using Option = AbstractDownloadOption;

namespace {

// "type/height/format/language[/parts]"
Selector::CompositeVersion version(const QString& text)
{
    // The trailing slash matters for reading, not for parsing: "2/720/mp4/" splits into four
    // fields with an empty language. Fields past the end come back from value() as empty strings,
    // so a missing number becomes 0.
    const QStringList p = text.split('/');
    Selector::CompositeVersion v;
    v.file.details.edit().type = p.value(0).toInt();
    v.file.details.edit().height = p.value(1).toInt();
    v.file.details.edit().format = p.value(2);
    v.file.details.edit().language = p.value(3);
    // "2/720/mp4//2" has an empty language and 2 as its fifth field, giving two default parts.
    // Without a fifth field toInt() yields 0 and the version stays a single file.
    for (int i = 0; i < p.value(4).toInt(); ++i)
        v.parts.append(Selector::Version{});
    return v;
}

// Inverse of version() for the fields it sets. The parts suffix is left out when there are none,
// so "2/720/mp4/" comes back as the same text and sorted lists can be compared as strings.
QStringList specs(const QList<Selector::CompositeVersion>& versions)
{
    QStringList result;
    for (const auto& v : versions) {
        const auto& d = v.file.details.get();
        result.append(QStringLiteral("%1/%2/%3/%4").arg(d.type).arg(d.height).arg(d.format, d.language)
                      + (v.parts.isEmpty() ? QString() : "/" + QString::number(v.parts.size())));
    }
    return result;
}

// The running state is written to the field before the download joins a pack, so the pack meets a
// download that is already running at the moment it is added.
QSharedPointer<FakeDownload> fake(qint64 id, bool running = false)
{
    auto d = QSharedPointer<FakeDownload>::create(id);
    d->runningState = running;
    return d;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with fresh objects.
class TestDownloadObjects : public QObject
{
    Q_OBJECT
private slots:
    void optionListForm()
    {
        // Four shapes of stored entry: a key with no value, a value with no key, and the same key
        // twice. A missing "v" keeps key 4 with an invalid value, a missing "o" reads as key 0,
        // and the later of the two entries for 32 wins, so "mp4" replaces "webm".
        const QList<QVariant> stored{QVariantHash{{"o", 4}}, QVariantHash{{"v", "x"}},
                                     QVariantHash{{"o", 32}, {"v", "webm"}}, QVariantHash{{"o", 32}, {"v", "mp4"}}};
        const auto options = optionsFromVariantList(stored);
        QVERIFY(options.contains(4) && !options.value(4).isValid());
        QCOMPARE(options.value(0), QVariant("x"));
        QCOMPARE(options.value(32), QVariant("mp4"));
        // Compared as a hash after the round trip, since the order in which a QHash is written out
        // to a list is not fixed.
        QCOMPARE(optionsFromVariantList(optionsToVariantList(options)), options);
    }

    // The supported options are a bit mask and a key is accepted when all its bits are in it. Key
    // 3 against mask 0x1 leaves 3 & 1 = 1, not 3, so it is refused; against 0x3 it passes.
    void setOption_data()
    {
        QTest::addColumn<quint64>("supported");
        QTest::addColumn<quint64>("key");
        QTest::addColumn<bool>("stored");
        QTest::newRow("unsupported") << quint64(0x1f) << quint64(Option::PreferredFileFormat) << false;
        QTest::newRow("supported") << quint64(0x20) << quint64(Option::PreferredFileFormat) << true;
        QTest::newRow("two bits, one supported") << quint64(0x1) << quint64(3) << false;
        QTest::newRow("two bits, both supported") << quint64(0x3) << quint64(3) << true;
        // Key 0 asks for no bits, so it passes even when the mask is empty.
        QTest::newRow("key 0") << quint64(0) << quint64(0) << true;
    }

    void setOption()
    {
        QFETCH(quint64, supported);
        QFETCH(quint64, key);
        QFETCH(bool, stored);
        FakeDownload d(1);
        QVERIFY(!d.option(key).isValid());
        QVERIFY(d.allOptions().isEmpty());
        d.record.supportedOptions = supported;
        // Puts option 1 into the record without consulting the mask: in the "key 0" row the mask
        // is 0, yet option 1 must still read back as true below.
        AbstractDownload::setAllOptions(d.record, {QVariantHash{{"o", quint64(1)}, {"v", true}}});
        // A refused option must leave the entire record as it was, not just the option list, so a
        // full copy is taken for comparison.
        const auto before = d.record;
        d.setOption(key, "mp4");
        if (!stored) {
            QVERIFY(d.record == before);
            return;
        }
        QCOMPARE(d.option(key), QVariant("mp4"));
        QCOMPARE(d.option(1), QVariant(true)); // earlier entries stay
        // The stored list has one entry per key: the one for key 1 from above plus the new one
        // makes 2. Setting key 1 itself would replace its entry and leave 1.
        QCOMPARE(d.record.resumeData.value("options").toList().size(), key == 1 ? 1 : 2);
    }

    void optionsBackup()
    {
        FakeDownload d(1);
        // setOption() ignores keys outside this mask, so it has to be opened before any option is
        // set.
        d.record.supportedOptions = 0xff;
        d.restoreOptions(true); // no backup: nothing
        QVERIFY(d.record.resumeData.isEmpty());

        // The backup holds the height 720. Restoring replaces the whole set rather than merging:
        // 1080 goes back to 720, and the title, set after the backup, disappears.
        d.setOption(Option::PreferredVideoHeight, 720);
        d.backupOptions();
        d.setOption(Option::PreferredVideoHeight, 1080);
        d.setOption(Option::PreferredTitle, "t");
        d.restoreOptions(true);
        QCOMPARE(d.allOptions(), (QHash<quint64, QVariant>{{Option::PreferredVideoHeight, 720}}));
        // The restored backup is used up, and clearing the options removes their key from
        // resumeData instead of leaving an empty list behind.
        QVERIFY(!d.record.resumeData.contains("optionsBackup"));
        d.clearAllOptions();
        QVERIFY(!d.record.resumeData.contains("options"));
    }

    // File type 0, height -1 and empty texts mean no preference. In the version strings type 1 is
    // audio and type 2 is video.
    void defaultVersionChoice_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("expected");
        const QStringList avv{"1/0/m4a/", "2/720/mp4/", "2/1080/mp4/"};
        QTest::newRow("no preference") << QStringList{"2/1080/webm/", "2/720/mp4/"} << 0 << -1 << "" << "" << 0;
        // Asked for 1000, the 720 version is 280 away and the 1080 one 80 away, so index 2 wins.
        QTest::newRow("closest height") << avv << 0 << 1000 << "" << "" << 2;
        QTest::newRow("exact height") << avv << 0 << 720 << "" << "" << 1;
        QTest::newRow("audio ignores height") << avv << 1 << 1080 << "" << "" << 0;
        QTest::newRow("height implies video") << QStringList{"1/0/m4a/", "2/144/mp4/"} << 0 << 2000 << "" << ""
                                              << 1;
        QTest::newRow("format case-insensitive") << QStringList{"2/720/webm/", "2/720/mp4/"} << 0 << -1 << "MP4"
                                                 << "" << 1;
        // No version is in pt-BR, but pt-PT shares the language and beats the earlier English one.
        QTest::newRow("language of another region") << QStringList{"2/720/mp4/en", "2/720/mp4/pt-PT"} << 0 << -1
                                                    << "" << "pt-BR" << 1;
        // Both versions are Chinese, so a match on the language alone would stop at index 0; the
        // exact code has to win over list order.
        QTest::newRow("exact language first") << QStringList{"2/720/mp4/zh-Hant", "2/720/mp4/zh-Hans"} << 0 << -1
                                              << "" << "zh-Hans" << 1;
        // zh-CN names no script, and the simplified one has to be derived from the region to
        // prefer zh-Hans over the earlier zh-Hant.
        QTest::newRow("script from the locale") << QStringList{"2/720/mp4/zh-Hant", "2/720/mp4/zh-Hans"} << 0 << -1
                                                << "" << "zh-CN" << 1;
        // 700 and 740 are both 20 away from 720, so the first in the list is kept.
        QTest::newRow("ties keep list order") << QStringList{"2/700/mp4/", "2/740/mp4/", "2/700/mp4/"} << 0 << 720
                                              << "" << "" << 0;
        // The two wishes conflict: the mp4 version has the wrong height and the webm version the
        // right one. Height decides first.
        QTest::newRow("height before format") << QStringList{"2/720/mp4/", "2/1080/webm/"} << 2 << 1080 << "mp4"
                                              << "" << 1;
    }

    void defaultVersionChoice()
    {
        QFETCH(QStringList, versions);
        QFETCH(int, fileType);
        QFETCH(int, height);
        QFETCH(QString, format);
        QFETCH(QString, language);
        QFETCH(int, expected);
        FakeDownload d(1);
        d.selector.reset(new FakeSelector);
        // Appended without sorting, so the expected index refers to the order written in the row.
        for (const auto& s : versions)
            d.selector->versions().append(version(s));
        d.record.supportedOptions = 0xff;
        d.setOption(Option::PreferredFileType, fileType);
        d.setOption(Option::PreferredVideoHeight, height);
        d.setOption(Option::PreferredFileFormat, format);
        d.setOption(Option::PreferredLanguageCode, language);
        // Called without arguments, it takes the four preferences from the options stored just
        // above; the next test passes them directly instead.
        d.chooseDefaultResourceVersion();
        QCOMPARE(d.selector->selectedVersion(), expected);
    }

    // With no selector the call must simply return, and with an empty one the selection must stay
    // at -1 rather than become an index into nothing.
    void defaultVersionWithoutVersions()
    {
        FakeDownload d(1);
        d.chooseDefaultResourceVersion(VideoFile, 720, "", ""); // no selector: nothing
        d.selector.reset(new FakeSelector);
        d.chooseDefaultResourceVersion(VideoFile, 720, "", "");
        QCOMPARE(d.selector->selectedVersion(), -1);
    }

    // Order of the criteria, one row for each: format rank comes before height, height decides
    // between formats without a rank, and a single file goes before one made of separate streams.
    void selectorSort_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("mp4 before any height") << QStringList{"2/2160/mkv/", "2/480/mp4/"}
                                               << QStringList{"2/480/mp4/", "2/2160/mkv/"};
        QTest::newRow("unranked formats by height") << QStringList{"2/720/mkv/", "2/1080/avi/"}
                                                    << QStringList{"2/1080/avi/", "2/720/mkv/"};
        // The rank depends on the type as well as the format: webm video goes ahead of m4a, while
        // webm audio falls behind it.
        QTest::newRow("webm by type around m4a") << QStringList{"1/0/webm/", "1/0/m4a/", "2/360/webm/"}
                                                 << QStringList{"2/360/webm/", "1/0/m4a/", "1/0/webm/"};
        QTest::newRow("video before audio") << QStringList{"1/0/ogg/", "2/240/mkv/"}
                                            << QStringList{"2/240/mkv/", "1/0/ogg/"};
        QTest::newRow("single file before streams") << QStringList{"2/720/mp4//2", "2/720/mp4/"}
                                                    << QStringList{"2/720/mp4/", "2/720/mp4//2"};
    }

    void selectorSort()
    {
        QFETCH(QStringList, versions);
        QFETCH(QStringList, sorted);
        FakeSelector s;
        for (const auto& v : versions)
            s.versions().append(version(v));
        s.sort(false);
        QCOMPARE(specs(s.resourceVersions()), sorted);
    }

    void selectorDuplicatesAndStreams()
    {
        FakeSelector s;
        auto a = version("2/720/mp4/");
        a.file.size = 10;
        // b differs from a in size alone and c in bitrate alone, so sorting with true merges a and
        // b and keeps c: three versions become two.
        auto b = a;
        b.file.size = 20;
        auto c = a;
        c.file.details.edit().bitrate = 5;
        s.versions() = {a, b, c};
        s.sort(true);
        QCOMPARE(s.resourceVersions().size(), 2); // sizes are not compared, the bitrate is

        // Only the version with exactly two parts is removed here; the one with three parts and
        // the single file stay, in their order.
        s.versions() = {version("2/720/mp4//2"), version("2/720/mp4//3"), version("2/720/mp4/")};
        QVERIFY(s.containsCompositeVersions());
        s.removeDashVersions();
        QCOMPARE(specs(s.resourceVersions()), (QStringList{"2/720/mp4//3", "2/720/mp4/"}));

        auto composite = version("2/720/mp4//3");
        composite.parts[0].file.size = 10;
        // One part of unknown size (-1) makes the total unknown, even though the others are known.
        // With 1 in its place the total is 10 + 1 + 5 = 16.
        composite.parts[1].file.size = -1;
        composite.parts[2].file.size = 5;
        QCOMPARE(composite.totalSize(), -1);
        composite.parts[1].file.size = 1;
        QCOMPARE(composite.totalSize(), 16);
        s.versions() = {composite};
        // Version 0, part 1, size 100: the total becomes 10 + 100 + 5 = 115, which shows that the
        // size reached the part.
        s.setSize(0, 1, 100);
        QCOMPARE(s.resourceVersions()[0].totalSize(), 115);
    }

    void selectorChoice()
    {
        FakeSelector s;
        s.versions() = {version("2/720/mp4/"), version("2/360/mp4/")};
        // Two versions allow indexes 0 and 1. The repeated 1 must not signal again, and -1 and 2
        // are ignored, so one signal is left and 1 stays selected.
        QSignalSpy changed(&s, &Selector::selectedVersionChanged);
        s.setSelectedVersion(1);
        s.setSelectedVersion(1);
        s.setSelectedVersion(-1);
        s.setSelectedVersion(2);
        QCOMPARE(s.selectedVersion(), 1);
        QCOMPARE(changed.size(), 1);
    }

    // Both sides get the same guid type, and the result depends on it: 2 for type 1, 3 for type 2,
    // 0 for type 5. A different text or second number gives 0 whatever the type.
    void compareDownloads_data()
    {
        QTest::addColumn<int>("guidType");
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<int>("otherType");
        QTest::addColumn<int>("expected");
        QTest::newRow("type 1") << 1 << "g" << 0 << 2;
        QTest::newRow("type 2") << 2 << "g" << 0 << 3;
        QTest::newRow("type 5") << 5 << "g" << 0 << 0;
        QTest::newRow("empty text") << 1 << "" << 0 << 0;
        QTest::newRow("other text") << 1 << "h" << 0 << 0;
        QTest::newRow("second number differs") << 1 << "g" << 9 << 0;
    }

    void compareDownloads()
    {
        QFETCH(int, guidType);
        QFETCH(QString, otherText);
        QFETCH(int, otherType);
        QFETCH(int, expected);
        FakeDownload d(1);
        d.record.rarelySet.edit().guid = {guidType, 0, "g"};
        AbstractDownloadPersistentInfo other;
        other.rarelySet.edit().guid = {guidType, otherType, otherText};
        QCOMPARE(int(d.compareDownloads(other)), expected);
    }

    void originatorsAndNesting()
    {
        FakeDownload parent(12);
        QCOMPARE(parent.logHeader(), QString("[FakeDownload #12]: "));
        FakeDownload child(0);
        // The parent's name is stored in the child's record, so the child's log lines carry the
        // whole chain, outermost first.
        parent.setupChildOriginatorName(child.record);
        QCOMPARE(child.logHeader(), QString("[FakeDownload #12][FakeDownload #0]: "));

        // Calls nest like a counter, and a signal goes out only when it leaves or returns to 0.
        // After the ignored false the count runs 1, 2, 1, 0, giving one true and one false. Had
        // the unmatched call taken it to -1, the first true would have been lost.
        QSignalSpy spy(&parent, &AbstractDownload::performingFilesOperations);
        parent.signalPerformingFilesOperations(false); // unmatched: nothing
        parent.signalPerformingFilesOperations(true);
        parent.signalPerformingFilesOperations(true);
        parent.signalPerformingFilesOperations(false);
        QCOMPARE(spy.size(), 1);
        parent.signalPerformingFilesOperations(false);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toBool(), true);
        QCOMPARE(spy[1][0].toBool(), false);
    }

    void packPassesDown()
    {
        // An empty pack has to give neutral answers: no tasks, no progress, no error, zero speed,
        // and false from setWritersThread() as nobody accepted.
        AbstractDownloadsPack pack;
        QVERIFY(!pack.isRunning() && !pack.isQueryingInfo() && !pack.isStopping());
        QCOMPARE(pack.currentTasks(), quint64(0));
        QVERIFY(pack.tasksProgress().isEmpty());
        QCOMPARE(pack.lastError().code, 0);
        QCOMPARE(pack.speed(NetworkTrafficDirection(0), false), 0);
        QVERIFY(!pack.setWritersThread(nullptr));

        auto own = fake(9);
        own->currentSettings.partialDownloadFileSuffix = "own";
        pack.addDownload(own); // no pack settings yet: keeps its own
        QCOMPARE(own->currentSettings.partialDownloadFileSuffix, QString("own"));

        AbstractDownloadSettings s;
        s.partialDownloadFileSuffix = "vltdownload";
        pack.setSettings(s);
        const auto a = fake(3), b = fake(1);
        pack.addDownloads({a, b});
        QCOMPARE(a->currentSettings, s);
        // Added as 9, 3, 1 but listed by ascending id.
        QCOMPARE(pack.downloadsIds(), (QList<qint64>{1, 3, 9}));
        QCOMPARE(pack.download(3), QSharedPointer<AbstractDownload>(a));
        QVERIFY(!pack.download(4));

        pack.doCommand(AdcStop);
        for (const auto& d : {a, b, own})
            QCOMPARE(d->commands, QList<int>{AdcStop});
        // The result is true if at least one member accepts. Here none does, yet each must have
        // been asked once.
        QVERIFY(!pack.setWritersThread(QThread::currentThread()));
        for (const auto& d : {a, b, own})
            QCOMPARE(d->writersThreads.size(), 1);
        b->acceptsWritersThread = true;
        QVERIFY(pack.setWritersThread(QThread::currentThread()));
        QCOMPARE(own->writersThreads.size(), 2); // asked even after one said yes

        // The pack repeats the members' changed signal. After removal the local pointer keeps a
        // alive and it still emits, so an unchanged count proves that the pack has disconnected
        // from it.
        QSignalSpy changed(&pack, &AbstractDownload::changed);
        emit a->changed(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), true);
        pack.removeDownload(3);
        emit a->changed(true);
        QCOMPARE(changed.size(), 1);

        AbstractDownloadsPack other;
        // Compares addresses: packs have no info of their own and return one shared empty object.
        // That is why setInfo() must refuse, since a write would show up in other packs.
        QCOMPARE(&pack.info(), &other.info());
        AbstractDownloadPersistentInfo r;
        r.title = "x";
        QVERIFY(!pack.setInfo(r));
        QVERIFY(pack.info().title.isEmpty());
    }

    void packSignalOrder()
    {
        AbstractDownloadsPack pack;
        // One log for five signals, because separate spies could count them but not show their
        // order relative to each other.
        QStringList log;
        auto ids = [](const QList<qint64>& l) {
            QStringList s;
            for (auto i : l)
                s.append(QString::number(i));
            return s.join(',');
        };
        connect(&pack, &AbstractDownloadsPack::downloadsAdded, this, [&](QList<qint64> l) { log << "added " + ids(l); });
        connect(&pack, &AbstractDownloadsPack::beforeDownloadsRemoved, this,
                [&](QList<qint64> l) { log << "before " + ids(l); });
        connect(&pack, &AbstractDownloadsPack::downloadsRemoved, this,
                [&](QList<qint64> l) { log << "removed " + ids(l); });
        connect(&pack, &AbstractDownloadsPack::downloadRunning, this,
                [&](qint64 id, bool r) { log << QString("downloadRunning %1 %2").arg(id).arg(r); });
        connect(&pack, &AbstractDownload::running, this, [&](bool r) { log << QString("running %1").arg(r); });

        pack.removeDownload(42);
        QVERIFY(log.isEmpty());

        pack.addDownload(fake(5, true));
        pack.removeDownload(5);
        // The order is part of the contract: a download is announced before its running state, and
        // removal is complete before the stop is reported. The pack's own running signal comes
        // before downloadRunning on the way up and after it on the way down.
        QCOMPARE(log, (QStringList{"added 5", "running 1", "downloadRunning 5 1", "before 5", "removed 5",
                                   "downloadRunning 5 0", "running 0"}));
    }

    void packAnswersFromRunningDownloads()
    {
        AbstractDownloadsPack pack;
        const auto a = fake(1, true), b = fake(2, true), idle = fake(3);
        // Only running members count. Transfer sums to 100 + 50 = 150 of 1000 + 500 = 1500,
        // without the idle 7 of 7, and the idle task bit 0x100 must not appear in currentTasks().
        a->progress = {{AdtTransfer, {100, 1000}}};
        b->progress = {{AdtTransfer, {50, 500}}, {AdtProduceOutputFile, {1, 2}}};
        idle->progress = {{AdtTransfer, {7, 7}}};
        a->tasks = AdtTransfer;
        b->tasks = AdtProduceOutputFile;
        idle->tasks = 0x100;
        pack.addDownloads({a, b, idle});

        auto progress = pack.tasksProgress();
        QCOMPARE(progress.value(AdtTransfer), (std::pair<qint64, qint64>(150, 1500)));
        QCOMPARE(progress.value(AdtProduceOutputFile), (std::pair<qint64, qint64>(1, 2)));
        QCOMPARE(pack.currentTasks(), quint64(AdtTransfer | AdtProduceOutputFile));

        // An unknown total makes the sum's total unknown, while the finished amounts still add up:
        // 100 + 50 + 10 = 160. The known total of c must not turn the -1 back into a number.
        b->progress[AdtTransfer] = {50, -1};
        const auto c = fake(4, true);
        c->progress = {{AdtTransfer, {10, 10}}};
        pack.addDownload(c);
        QCOMPARE(pack.tasksProgress().value(AdtTransfer), (std::pair<qint64, qint64>(160, -1)));

        // The pack counts as querying only when every running member is. With b and c running it
        // says no; once they stop, a is the only one left and the answer turns to yes, the idle
        // download having no say.
        a->querying = true;
        QVERIFY(!pack.isQueryingInfo());
        b->setRunning(false);
        c->setRunning(false);
        QVERIFY(pack.isQueryingInfo());
        QVERIFY(!pack.isStopping());
        a->stoppingState = true;
        QVERIFY(pack.isStopping());
    }
};

QTEST_GUILESS_MAIN(TestDownloadObjects)
#include "tst_downloadobjects.moc"
