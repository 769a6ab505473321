#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

#include <QTest>
#include <functional>

using Info = AbstractDownloadPersistentInfo;

namespace {

AbstractDownloadFileInfo file(const QString& path, qint64 size, qint64 done, int priority = 10, int flags = 0)
{
    AbstractDownloadFileInfo f;
    f.path = path;
    f.size = size;
    f.priority = priority;
    f.flags = flags;
    if (done >= 0)
        f.sections.append({0, size, done});
    return f;
}

// A record with every field of the key/value form set to a non-default value.
Info fullRecord()
{
    Info r;
    r.rarelySet.edit().originatorsNamesChain = {"MsDownload #12"};
    r.uuid = QUuid::createUuid();
    r.rarelySet.edit().guid = {1, 3, "{guid-text}"};
    r.moduleUid = "downloadsweb";
    r.createdBy = 1;
    r.flags = 0x1 | 0x2 | 0x4000000;
    r.parentDownloadId = 42;
    r.rarelySet.edit().childrenDownloadsIds = {7, 8};
    r.desc = {"desc title", {1, 2}, QUrl("http://h/p.png"), "1:02", "3 days"};
    r.source.url = QUrl("https://example.com/a.bin");
    r.source.referer = "https://example.com/";
    r.source.rarelySet.edit().cookies = {QNetworkCookie("a", "1"), QNetworkCookie("b", "2")};
    r.source.rarelySet.edit().postData = "x=1";
    r.source.webPageUrl = QUrl("https://example.com/page");
    r.source.rarelySet.edit().customData = {{"k", QStringLiteral("v")}};
    r.source.flags = 5;
    r.destination = {DdtFolder, "/tmp/dl", {}};
    AbstractDownloadSourceInfo mirror;
    mirror.url = QUrl("https://mirror/a.bin");
    r.rarelySet.edit().mirrors = {{mirror}};
    r.title = "title";
    r.creationTime = QDateTime::fromMSecsSinceEpoch(1700000000000);
    r.finishedTime = QDateTime::fromMSecsSinceEpoch(1700000100000);
    r.resumeData = {{"options", QVariantList{}}};
    r.lastError = AbstractError(7, "HttpError", "src,1", "Not found ü");
    r.lastErrorTime = QDateTime::fromMSecsSinceEpoch(1700000050000);
    r.resumeSupport = 1;
    auto f = file("sub/a.bin", 100, 40, 20, AbstractDownloadFileInfo::FileCreated);
    f.originType = 2;
    f.details = {2, "video/mp4", "mp4", 1280, 720, 1000, 30, 60, "en"};
    f.lastModified = QDateTime::fromMSecsSinceEpoch(1600000000000);
    f.sections.append({40, 60, 10});
    f.writeOffset = 3;
    f.tmpPath = "sub/a.bin.vltdownload";
    r.files = {f, file("b.bin", -1, -1)};
    r.allFilesType = 2;
    r.rarelySet.edit().preferredFileTitle = "pt";
    r.rarelySet.edit().preferredFileExt = "mkv";
    r.tbu2c = 77;
    r.priority = 20;
    r.supportedOptions = 0xff;
    r.rarelySet.edit().userAgent = "UA/1";
    r.webBrowser = 2;
    r.rarelySet.edit().subtitles = {{1, QUrl("http://s/en.vtt"), "vtt", "en", "English"}};
    r.launchableFileIndex = 0;
    r.existingFileReaction = 3;
    r.order = 9;
    return r;
}

struct UpdateCase
{
    const char* name;
    std::function<void(Info& mine, Info& other)> setup;
    qint64 mask;
    BitFlagsUpdateMode mode;
    bool changed;
    std::function<bool(const Info& result)> check;
};

} // namespace

class TestDownloadRecord : public QObject
{
    Q_OBJECT
private slots:
    void defaultRecord()
    {
        const Info r;
        QCOMPARE(r.parentDownloadId, -1);
        QCOMPARE(r.priority, 10);
        QCOMPARE(r.webBrowser, -1);
        QCOMPARE(r.launchableFileIndex, -1);
        QCOMPARE(r.order, -1);
        QVERIFY(!r.hasError());
        QCOMPARE(r.totalSize(true, true, true), -1);
        QCOMPARE(r.totalSize(false, false, false), -1);
        QVERIFY(r.effectiveTitle().isEmpty());
        QCOMPARE(r.uploadRatio(), 0.0);

        const QVariantHash map = toVariantHash(r);
        QCOMPARE(map.size(), 31);
        QVERIFY(!map.contains("tbu2c"));
        QVERIFY(map.value("guid").toHash().isEmpty());
        QVERIFY(map.value("lastError").toHash().isEmpty());
        QVERIFY(persistentInfoFromVariantHash(map) == r);
    }

    void fullRecordRoundTrip()
    {
        const Info r = fullRecord();
        const QVariantHash map = toVariantHash(r);
        QCOMPARE(map.size(), 32);
        QCOMPARE(map.value("source").toHash().value("cookies").toByteArray(),
                 QByteArray("a=1\nb=2"));
        QVERIFY(!map.value("destination").toHash().contains("data"));
        const Info back = persistentInfoFromVariantHash(map);
        QCOMPARE(back.files.value(0).lastModified, r.files[0].lastModified);
        QCOMPARE(back.source.rarelySet->cookies.size(), 2);
        QCOMPARE(back.lastError->description, r.lastError->description);
        QVERIFY(back == r);
        // Every key round-trips unchanged too.
        QCOMPARE(toVariantHash(back), map);
    }

    // The rarely set parts are shared between copies: a change through one copy
    // leaves the others as they were, and a part set back to empty equals one never set.
    void rarePartsCopiesChangeApart()
    {
        const Info original = fullRecord();
        Info copy = original;
        copy.lastError.edit().code = 500;
        copy.desc.edit().title = "changed";
        copy.files[0].details.edit().width = 1;
        copy.alternativeSource.edit().url = QUrl("https://other/");
        copy.rarelySet.edit().userAgent = "changed";
        copy.rarelySet.edit().childrenDownloadsIds.append(9);
        copy.source.rarelySet.edit().postData = "changed";
        copy.source.rarelySet.edit().customData.insert("k2", 2);
        QCOMPARE(original.lastError->code, 7);
        QCOMPARE(original.desc->title, QString("desc title"));
        QCOMPARE(original.files[0].details->width, 1280);
        QVERIFY(original.alternativeSource->url.isEmpty());
        QCOMPARE(original.rarelySet->userAgent, QString("UA/1"));
        QCOMPARE(original.rarelySet->childrenDownloadsIds, (QList<qint64>{7, 8}));
        QCOMPARE(original.source.rarelySet->postData, QByteArray("x=1"));
        QCOMPARE(original.source.rarelySet->customData.size(), 1);
        QVERIFY(!(copy == original));

        Info cleared = original;
        cleared.lastError = AbstractError();
        cleared.desc = AbstractDownloadDescription();
        cleared.files[0].details = AbstractFileDetails();
        cleared.rarelySet = AbstractDownloadRarelySetInfo();
        cleared.source.rarelySet = AbstractDownloadSourceRarelySetInfo();
        Info never = original;
        never.lastError = Info().lastError;
        never.desc = Info().desc;
        never.files[0].details = AbstractDownloadFileInfo().details;
        never.rarelySet = Info().rarelySet;
        never.source.rarelySet = Info().source.rarelySet;
        QVERIFY(cleared == never);
        QVERIFY(!cleared.hasError());
        QVERIFY(!cleared.hasChildDownloads());
        QCOMPARE(toVariantHash(cleared), toVariantHash(never));
    }

    void readerRules_data()
    {
        QTest::addColumn<QVariantHash>("map");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("no priority") << QVariantHash{} << "priority" << qint64(10);
        QTest::newRow("priority 0") << QVariantHash{{"priority", 0}} << "priority" << qint64(0);
        QTest::newRow("no launchable") << QVariantHash{} << "launchableFileIndex" << qint64(-1);
        QTest::newRow("launchable abc") << QVariantHash{{"launchableFileIndex", "abc"}} << "launchableFileIndex" << qint64(-1);
        QTest::newRow("launchable '3'") << QVariantHash{{"launchableFileIndex", "3"}} << "launchableFileIndex" << qint64(3);
        QTest::newRow("order abc") << QVariantHash{{"order", "abc"}} << "order" << qint64(-1);
        QTest::newRow("no parent gives 0") << QVariantHash{} << "parentDownloadId" << qint64(0);
        QTest::newRow("no webBrowser") << QVariantHash{} << "webBrowser" << qint64(-1);
        QTest::newRow("filesTypes narrowed")
            << QVariantHash{{"desc", QVariantHash{{"filesTypes", QVariantList{(qint64(1) << 32) + 1}}}}}
            << "filesType0" << qint64(1);
        QTest::newRow("subtitle protocol x")
            << QVariantHash{{"subtitles", QVariantList{QVariantHash{{"protocol", "x"}}}}} << "subtitleProtocol"
            << qint64(0);
        QTest::newRow("file without size")
            << QVariantHash{{"files", QVariantList{QVariantHash{{"path", "a"}}}}} << "fileSize" << qint64(0);
        QTest::newRow("file not a map")
            << QVariantHash{{"files", QVariantList{42}}} << "filePriority" << qint64(0);
        QTest::newRow("guid kinds without text")
            << QVariantHash{{"guid", QVariantHash{}}} << "guidType" << qint64(0);
    }

    void readerRules()
    {
        QFETCH(QVariantHash, map);
        QFETCH(QString, field);
        QFETCH(qint64, expected);
        const Info r = persistentInfoFromVariantHash(map);
        const QHash<QString, qint64> values{
            {"priority", r.priority},
            {"launchableFileIndex", r.launchableFileIndex},
            {"order", r.order},
            {"parentDownloadId", r.parentDownloadId},
            {"webBrowser", r.webBrowser},
            {"filesType0", r.desc->filesTypes.value(0, -99)},
            {"subtitleProtocol", r.rarelySet->subtitles.isEmpty() ? -99 : r.rarelySet->subtitles[0].protocol},
            {"fileSize", r.files.isEmpty() ? -99 : r.files[0].size},
            {"filePriority", r.files.isEmpty() ? -99 : r.files[0].priority},
            {"guidType", r.rarelySet->guid.guidType},
        };
        QCOMPARE(values.value(field), expected);
    }

    void nestedForms()
    {
        Info r;
        r.rarelySet.edit().guid = {2, 5, QString()};
        r.destination = {2, "/ignored", "ignored"};
        auto f = file("a", 10, 10);
        r.files = {f};
        const QVariantHash map = toVariantHash(r);
        QCOMPARE(map.value("destination").toHash().size(), 1);
        const Info back = persistentInfoFromVariantHash(map);
        QCOMPARE(back.rarelySet->guid, AbstractDownloadGuid());
        QVERIFY(back.destination.path.isEmpty() && back.destination.data.isEmpty());
        QVERIFY(!map.value("files").toList().value(0).toHash().contains("lastModified"));
        QVERIFY(!back.files[0].lastModified.isValid());
        QVERIFY(!back.finishedTime.isValid());

        // The table forms the downloads table uses.
        const Info full = fullRecord();
        QCOMPARE(filesFromVariantHashList(filesToVariantHashList(full.files)), full.files);
        QCOMPARE(mirrorsFromVariant(mirrorsToVariant(full.rarelySet->mirrors)), full.rarelySet->mirrors);
        QCOMPARE(subtitlesFromVariant(subtitlesToVariant(full.rarelySet->subtitles)), full.rarelySet->subtitles);
        QCOMPARE(descriptionFromVariantHash(toVariantHash(full.desc)), full.desc.get());
        QCOMPARE(mirrorsFromVariant(QVariantList{QVariantHash{}}).value(0).source, AbstractDownloadSourceInfo());
    }

    void updateFields()
    {
        using F = AbstractDownloadFileInfo;
        const QList<UpdateCase> cases = {
            {"flags replace", [](Info& m, Info& o) { m.flags = 0x3; o.flags = 0x5; }, Info::Flags, BfumSet, true,
             [](const Info& r) { return r.flags == 0x5; }},
            {"flags replace equal", [](Info& m, Info& o) { m.flags = o.flags = 0x5; }, Info::Flags, BfumSet, false,
             [](const Info& r) { return r.flags == 0x5; }},
            {"flags clear equal words", [](Info& m, Info& o) { m.flags = o.flags = 0x6; }, Info::Flags, BfumClear,
             true, [](const Info& r) { return r.flags == 0; }},
            {"flags clear some", [](Info& m, Info& o) { m.flags = 0x7; o.flags = 0x2; }, Info::Flags, BfumClear, true,
             [](const Info& r) { return r.flags == 0x5; }},
            {"flags clear absent bits", [](Info& m, Info& o) { m.flags = 0x1; o.flags = 0x2; }, Info::Flags,
             BfumClear, false, [](const Info& r) { return r.flags == 0x1; }},
            {"flags add new bit", [](Info& m, Info& o) { m.flags = 0x1; o.flags = 0x4; }, Info::Flags, BfumAdd, true,
             [](const Info& r) { return r.flags == 0x5; }},
            {"flags add present bits", [](Info& m, Info& o) { m.flags = 0x3; o.flags = 0x1; }, Info::Flags, BfumAdd,
             false, [](const Info& r) { return r.flags == 0x3; }},
            {"destination takes type and path only",
             [](Info& m, Info& o) { m.destination = {0, "", "keep"}; o.destination = {1, "/d", "other"}; },
             Info::Destination, BfumSet, true,
             [](const Info& r) { return r.destination.type == 1 && r.destination.path == "/d" && r.destination.data == "keep"; }},
            {"last error taken with time",
             [](Info& m, Info& o) { Q_UNUSED(m); o.lastError = AbstractError(5, "HttpError", "s"); }, Info::LastError,
             BfumSet, true, [](const Info& r) { return r.lastError->code == 5 && r.lastErrorTime.isValid(); }},
            {"no error in either, categories differ",
             [](Info& m, Info& o) { m.lastError.edit().category = "A"; o.lastError.edit().category = "B"; }, Info::LastError,
             BfumSet, false, [](const Info& r) { return r.lastError->category == "A"; }},
            {"priority change reopens a finished download",
             [](Info& m, Info& o) {
                 m.files = {file("a", 10, 10), file("b", 10, 0, 0)};
                 m.setFinished(true, true);
                 o.files = m.files;
                 o.files[1].priority = 10;
             },
             Info::FilesPriorities, BfumSet, true,
             [](const Info& r) { return !r.isFinished() && r.finishedTime.isNull() && r.files[1].priority == 10; }},
            {"priorities need equal file counts",
             [](Info& m, Info& o) { m.files = {file("a", 1, 0)}; o.files = {file("a", 1, 0, 0), file("b", 1, 0)}; },
             Info::FilesPriorities, BfumSet, false, [](const Info& r) { return r.files[0].priority == 10; }},
            {"details",
             [](Info& m, Info& o) { m.files = {file("a", 1, 0)}; o.files = m.files; o.files[0].details.edit().height = 720; },
             Info::FilesDetails, BfumSet, true, [](const Info& r) { return r.files[0].details->height == 720; }},
            {"paths only of files not on disk",
             [](Info& m, Info& o) {
                 m.files = {file("a", 1, 0), file("b", 1, 0, 10, F::FileCreated), file("c", 1, 0)};
                 m.files[2].tmpPath = "c.part";
                 o.files = {file("A", 1, 0), file("B", 1, 0), file("C", 1, 0)};
             },
             Info::FilesPaths, BfumSet, true,
             [](const Info& r) { return r.files[0].path == "A" && r.files[1].path == "b" && r.files[2].path == "c"; }},
            {"download priority", [](Info& m, Info& o) { Q_UNUSED(m); o.priority = 20; }, Info::Priority, BfumSet, true,
             [](const Info& r) { return r.priority == 20; }},
            {"source: custom data alone does not count",
             [](Info& m, Info& o) { Q_UNUSED(m); o.source.rarelySet.edit().customData = {{"x", 1}}; o.source.flags = 3; }, Info::Source,
             BfumSet, false, [](const Info& r) { return r.source.rarelySet->customData.isEmpty(); }},
            {"source taken whole on a referrer change",
             [](Info& m, Info& o) { Q_UNUSED(m); o.source.referer = "r"; o.source.rarelySet.edit().customData = {{"x", 1}}; },
             Info::Source, BfumSet, true, [](const Info& r) { return r.source.rarelySet->customData.size() == 1; }},
            {"source url alone",
             [](Info& m, Info& o) { Q_UNUSED(m); o.source.url = QUrl("http://x"); o.source.referer = "r"; },
             Info::SourceUrl, BfumSet, true,
             [](const Info& r) { return r.source.url == QUrl("http://x") && r.source.referer.isEmpty(); }},
            {"mirror needs mode 2",
             [](Info& m, Info& o) { Q_UNUSED(m); o.rarelySet.edit().mirrors = {{AbstractDownloadSourceInfo{QUrl("http://m")}}}; },
             Info::Mirror, BfumSet, false, [](const Info& r) { return r.rarelySet->mirrors.isEmpty(); }},
            {"mirror appended",
             [](Info& m, Info& o) { Q_UNUSED(m); o.rarelySet.edit().mirrors = {{AbstractDownloadSourceInfo{QUrl("http://m")}}}; },
             Info::Mirror, BfumAdd, true, [](const Info& r) { return r.rarelySet->mirrors.size() == 1; }},
            {"mirror present once",
             [](Info& m, Info& o) { o.rarelySet.edit().mirrors = {{AbstractDownloadSourceInfo{QUrl("http://m")}}}; m.rarelySet.edit().mirrors = o.rarelySet->mirrors; },
             Info::Mirror, BfumAdd, false, [](const Info& r) { return r.rarelySet->mirrors.size() == 1; }},
            {"title", [](Info& m, Info& o) { Q_UNUSED(m); o.title = "t"; }, Info::Title, BfumSet, true,
             [](const Info& r) { return r.title == "t"; }},
            {"children", [](Info& m, Info& o) { Q_UNUSED(m); o.rarelySet.edit().childrenDownloadsIds = {3}; },
             Info::ChildrenDownloadsIds, BfumSet, true, [](const Info& r) { return r.rarelySet->childrenDownloadsIds == QList<qint64>{3}; }},
            {"parent", [](Info& m, Info& o) { Q_UNUSED(m); o.parentDownloadId = 4; }, Info::ParentDownloadId, BfumSet,
             true, [](const Info& r) { return r.parentDownloadId == 4; }},
            {"existing file reaction", [](Info& m, Info& o) { Q_UNUSED(m); o.existingFileReaction = 1; },
             Info::ExistingFileReaction, BfumSet, true, [](const Info& r) { return r.existingFileReaction == 1; }},
            {"order", [](Info& m, Info& o) { Q_UNUSED(m); o.order = 5; }, Info::Order, BfumSet, true,
             [](const Info& r) { return r.order == 5; }},
            {"uuid", [](Info& m, Info& o) { Q_UNUSED(m); o.uuid = QUuid::createUuid(); }, Info::Uuid, BfumSet, true,
             [](const Info& r) { return !r.uuid.isNull(); }},
            {"unselected groups are left alone", [](Info& m, Info& o) { Q_UNUSED(m); o.priority = 20; o.flags = 1; },
             Info::Title | Info::Order, BfumSet, false, [](const Info& r) { return r.priority == 10 && r.flags == 0; }},
            {"whole record", [](Info& m, Info& o) { Q_UNUSED(m); o = fullRecord(); }, Info::AllFields, BfumClear, true,
             [](const Info& r) { return r.moduleUid == "downloadsweb" && r.flags == 0x4000003; }},
        };
        for (const auto& c : cases) {
            Info mine, other;
            c.setup(mine, other);
            const bool changed = mine.updateFields(other, c.mask, c.mode);
            QVERIFY2(changed == c.changed, c.name);
            QVERIFY2(c.check(mine), c.name);
        }
    }

    void sizes()
    {
        using F = AbstractDownloadFileInfo;
        Info r;
        r.flags = Info::FlagPerFileCompletion;
        QCOMPARE(r.totalSize(true, true, true), 0);

        // D: a created complete file; I: an incomplete one; U: an unselected one of unknown size.
        r.files = {file("d", 100, 100, 10, F::FileCreated), file("i", 50, 10), file("u", -1, -1, 0)};
        QCOMPARE(r.totalSize(true, false, false), 150);
        QCOMPARE(r.totalSize(true, true, false), 100);
        QCOMPARE(r.totalSize(false, false, false), -1);
        QCOMPARE(r.bytesDownloaded(false), 100);
        QCOMPARE(r.largestSelectedFileIndex(), 0);

        // Every file incomplete: the incomplete part may stand for the done part.
        Info partial;
        partial.flags = Info::FlagPerFileCompletion;
        partial.files = {file("a", 30, 5), file("b", 20, 0)};
        QCOMPARE(partial.totalSize(true, true, true), 50);
        QCOMPARE(partial.totalSize(true, true, false), 0);
        partial.rarelySet.edit().childrenDownloadsIds = {1};
        QCOMPARE(partial.totalSize(true, true, true), 0);

        // Without per-file completion every selected file counts as done: -1 there is final.
        Info plain;
        plain.files = {file("a", -1, 0), file("b", 10, 0)};
        QCOMPARE(plain.totalSize(true, true, false), -1);
        plain.tbu2c = 20;
        plain.files[0].size = 10;
        QCOMPARE(plain.uploadRatio(), 1.0);
    }

    void nameHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("renamed");
        QTest::addColumn<QString>("dated");
        QTest::newRow("plain") << "clip.mp4" << "x.mp4" << "[2024-05-01] clip.mp4";
        QTest::newRow("leading dot") << ".profile" << "x" << "[2024-05-01] .profile";
        QTest::newRow("two dots") << "a.b.mp4" << "x.mp4" << "[2024-05-01] a.b.mp4";
        QTest::newRow("folder with a dot") << "sub.d/clip" << "x" << "[2024-05-01] sub.d/clip";
        QTest::newRow("empty") << "" << "" << "";
    }

    void nameHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QString, renamed);
        QFETCH(QString, dated);
        AbstractDownloadFileDescription d;
        d.path = path;
        d.renameKeepingExtension("x");
        QCOMPARE(d.path, renamed);
        d.path = path;
        d.prefixDate(QDate());
        QCOMPARE(d.path, path);
        d.prefixDate(QDate(2024, 5, 1));
        QCOMPARE(d.path, dated);
    }

    void finishedState()
    {
        Info r;
        r.setFinished(true, true);
        QVERIFY(r.isFinished() && r.finishedTime.isValid());
        r.setFinished(false, false);
        QVERIFY(!r.isFinished() && r.finishedTime.isValid());
        r.setFinished(false, true);
        QVERIFY(r.finishedTime.isNull());
    }

    void errorsAndPaths()
    {
        Info r;
        r.lastError = AbstractError(4, "GenericError", "s");
        QVERIFY(!r.hasError());
        r.lastError.edit().category = "QtFileError";
        QVERIFY(r.hasError());

        r.files = {file("a.bin", 1, 0)};
        r.files[0].tmpPath = "a.bin.part";
        QCOMPARE(r.filePath(0, false), QString("a.bin.part"));
        r.destination = {DdtFolder, "/d", {}};
        QCOMPARE(r.filePath(0, true), QString("/d/a.bin"));
        QCOMPARE(r.effectiveTitle(), QString("a.bin"));

        Info stored = r;
        QVERIFY(!r.filesPathsOnDiskDiffer(stored));
        stored.files[0].tmpPath.clear();
        QVERIFY(r.filesPathsOnDiskDiffer(stored));
    }
};

QTEST_GUILESS_MAIN(TestDownloadRecord)
#include "tst_downloadrecord.moc"
