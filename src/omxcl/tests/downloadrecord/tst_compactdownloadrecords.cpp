/*
 * Holds the compact binary form of download records to the older key/value form and checks that
 * damaged bytes are refused. The builders make records with distinctive values, blobOf() turns a
 * list of them into one byte string, and the tests read it back with
 * CompactDownloadRecords::read(). What is expected comes mostly from sending the same record
 * through toVariantHash() and back, so the two forms have to agree on defaults and on what they
 * drop. The damage tests start from a valid string and change its count, its length or a list
 * count inside it.
 */
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "inet/qt/download/compactdownloadrecords.h"

#include <QNetworkCookie>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>

namespace {

using PersistentRecords = QList<std::pair<qint64, AbstractDownloadPersistentInfo>>;
using RunTimeRecords = QList<std::pair<qint64, AbstractDownloadRunTimeInfo>>;

// The tag goes into the address, the referer, the cookie, the post data and the custom data, so a
// source read into the wrong place, such as a mirror in place of the main one, does not compare
// equal.
AbstractDownloadSourceInfo fullSource(const QString& tag)
{
    AbstractDownloadSourceInfo s;
    s.url = QUrl(QStringLiteral("https://example.org/%1?q=1#f").arg(tag));
    s.referer = QStringLiteral("https://example.org/page/") + tag;
    QNetworkCookie cookie("sid", "42" + tag.toUtf8());
    cookie.setDomain(QStringLiteral("example.org"));
    cookie.setPath(QStringLiteral("/"));
    s.rarelySet.edit().cookies = {cookie};
    s.rarelySet.edit().postData = "a=1&b=" + tag.toUtf8();
    s.webPageUrl = QUrl(QStringLiteral("https://example.org/watch/") + tag);
    // Mixes a number, a string list and a nested hash, so values inside a variant must keep their
    // types as well.
    s.rarelySet.edit().customData = {{"quality", 1080}, {"tags", QStringList{"x", tag}}, {"nested", QVariantHash{{"k", 2.5}}}};
    s.flags = 0x7;
    return s;
}

// A record with every field the key/value form carries away from its default.
AbstractDownloadPersistentInfo fullPersistent()
{
    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = {QStringLiteral("browser"), QStringLiteral("extension")};
    info.uuid = QUuid::fromString(QStringLiteral("{6f1d3c0e-2b7a-4c1e-9a51-8d2f0c4b7e11}"));
    info.rarelySet.edit().guid = {2, 3, QStringLiteral("urn:btih:abc")};
    info.moduleUid = QStringLiteral("downloadsbt");
    info.createdBy = 4;
    info.resumeSupport = 2;
    // Sets the highest of the 64 bits next to low ones, which a signed or 32-bit path would spoil.
    info.flags = 0x8000000000000403ULL;
    info.parentDownloadId = 7;
    // 1LL << 40 does not fit in 32 bits, so a shortened id would show.
    info.rarelySet.edit().childrenDownloadsIds = {8, 9, 1LL << 40};
    // Cyrillic and Chinese text shows whether strings survive beyond ASCII.
    info.desc = {QStringLiteral("Описание 中文"), {1, 2}, QUrl(QStringLiteral("https://img.example.org/p.png")),
                 QStringLiteral("1:02:03"), QStringLiteral("3 days")};
    info.source = fullSource(QStringLiteral("main"));
    info.destination = {DdtFolder, QStringLiteral("/home/u/Видео"), {}};
    info.rarelySet.edit().mirrors = {{fullSource(QStringLiteral("m1"))}, {fullSource(QStringLiteral("m2"))}};
    info.title = QStringLiteral("A title");
    info.creationTime = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 5, 123), Qt::UTC);
    info.finishedTime = QDateTime(QDate(2026, 3, 2), QTime(11, 0), Qt::UTC);
    // The length is given because the first byte is zero; without it the array would be built from
    // a C string and come out empty.
    info.resumeData = {{"pieces", QByteArray("\x00\x01\xff", 3)}, {"when", info.creationTime}, {"n", -5}};
    info.lastError = AbstractError(13, "posix", "write", "Permission denied");
    info.lastErrorTime = QDateTime(QDate(2026, 3, 3), QTime(1, 2, 3), Qt::UTC);
    for (int i = 0; i < 2; ++i) {
        AbstractDownloadFileInfo f;
        f.originType = 2;
        f.details = {VideoFile, QStringLiteral("video/mp4"), QStringLiteral("mp4"), 1920, 1080, 4000, 30, 3600,
                     QStringLiteral("en")};
        f.path = QStringLiteral("dir/file%1.mp4").arg(i);
        // 5000000000 is above the 32-bit limit of 4294967295, and adding i keeps the two files
        // different so that a swap is noticed.
        f.size = 5000000000LL + i;
        // A local time, unlike the UTC times above, with 123 milliseconds that must not be rounded
        // away.
        f.lastModified = QDateTime::fromMSecsSinceEpoch(1760000000123LL);
        f.priority = 3;
        f.flags = AbstractDownloadFileInfo::FileCreated | AbstractDownloadFileInfo::FileMediaReadyToPlay;
        f.sections = {{0, 100, 50}, {100, 200, 200}};
        f.writeOffset = 350;
        f.tmpPath = f.path + QStringLiteral(".part");
        info.files.append(f);
    }
    info.allFilesType = VideoFile;
    info.priority = 1;
    info.rarelySet.edit().preferredFileTitle = QStringLiteral("Preferred");
    info.rarelySet.edit().preferredFileExt = QStringLiteral("mkv");
    info.tbu2c = 77;
    info.supportedOptions = 0xF0F0;
    info.rarelySet.edit().userAgent = QStringLiteral("Agent/1.0");
    info.webBrowser = 2;
    info.rarelySet.edit().subtitles = {{1, QUrl(QStringLiteral("https://example.org/s.vtt")), QStringLiteral("vtt"),
                       QStringLiteral("de"), QStringLiteral("Deutsch")}};
    info.launchableFileIndex = 1;
    info.existingFileReaction = 2;
    info.order = 123456789012LL;
    return info;
}

AbstractDownloadPersistentInfo memoryDestination()
{
    AbstractDownloadPersistentInfo info;
    // The explicit 15 covers "in memory" (9), the zero byte (1) and "bytes" (5). Taken as a C
    // string the data would end after 9.
    info.destination = {DdtMemory, QString(), QByteArray("in memory\0bytes", 15)};
    info.rarelySet.edit().guid = {5, 6, QString()}; // no text: no guid, as in the key/value form
    // Code 0 with texts set. The test does not say what should remain of them, only that both
    // forms keep the same.
    info.lastError = AbstractError(0, "ignored", "ignored");
    return info;
}

AbstractDownloadRunTimeInfo fullRunTime()
{
    AbstractDownloadRunTimeInfo info;
    // Four different speeds, so two fields exchanged between writing and reading cannot cancel
    // out.
    info.live.edit().downloadSpeed = 1;
    info.live.edit().uploadSpeed = 2;
    info.live.edit().payloadDownloadSpeed = 3;
    info.live.edit().payloadUploadSpeed = 4;
    info.live.edit().running = true;
    info.live.edit().stopping = true;
    info.live.edit().tasks = AdtTransfer | AdtProduceOutputFile;
    // The -1 total, the -1 connection count and the -3 further down check that negative numbers
    // keep their sign.
    info.live.edit().tasksProgress = {{AdtTransfer, {10, 100}}, {AdtProduceOutputFile, {0, -1}}};
    info.live.edit().connections = {{QtHostAndPort(QStringLiteral("a.example.org"), 443), QtConnectionsMapEntry(3)},
                             {QtHostAndPort(QStringLiteral("b.example.org"), 80), QtConnectionsMapEntry(-1)}};
    info.live.edit().details = {{"peers", 12}, {"ratio", 1.5}, {"state", QStringLiteral("seeding")}};
    info.flags = AbstractDownloadRunTimeInfo::FlagAutoStartAllowed | AbstractDownloadRunTimeInfo::FlagMissingFiles;
    info.lockReason = QStringLiteral("moving files");
    AbstractDownloadLockOperationInfo op;
    op.running = true;
    op.currentProgress = 5;
    op.totalProgress = 50;
    op.error = AbstractError(2, "posix", "rename", "No such file");
    op.errorTime = QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1), Qt::UTC);
    info.lockOperation = op;
    info.allFilesTypes = -3;
    info.forbidAutoRetryCount = 2;
    info.storageId = 4;
    return info;
}

// The order is fixed: begin() makes the header, write() appends to it, and setCount() fills in the
// number once the records are there. The template serves both record types through the overloads
// of write().
template <typename Info>
QByteArray blobOf(const QList<std::pair<qint64, Info>>& records)
{
    QByteArray blob = CompactDownloadRecords::begin();
    for (const auto& [id, info] : records)
        CompactDownloadRecords::write(blob, id, info);
    CompactDownloadRecords::setCount(blob, quint32(records.size()));
    return blob;
}

// Takes the blob by value, so the caller's copy stays valid, and changes the count alone, which
// makes it disagree with the records that follow.
QByteArray withCount(QByteArray blob, quint32 count)
{
    CompactDownloadRecords::setCount(blob, count);
    return blob;
}

} // namespace

class TestCompactDownloadRecords : public QObject
{
    Q_OBJECT

private slots:
    // Each record reads back as its key/value form would: the same fields
    // kept, the same defaults, the same values normalised.
    void recordsReadBackAsTheirKeyValueForm_data()
    {
        QTest::addColumn<AbstractDownloadPersistentInfo>("record");
        QTest::newRow("defaults") << AbstractDownloadPersistentInfo();
        QTest::newRow("every field") << fullPersistent();
        QTest::newRow("memory destination, empty guid") << memoryDestination();
        // A rarely set part in one field alone, the rest of the record empty.
        auto alone = [](const AbstractDownloadRarelySetInfo& rare) {
            AbstractDownloadPersistentInfo info;
            info.rarelySet = rare;
            return info;
        };
        // QStringLiteral("") is empty but not null, a difference that the comparison of user
        // agents below looks at.
        QTest::newRow("an empty user agent alone") << alone({.userAgent = QStringLiteral("")});
        QTest::newRow("children alone") << alone({.childrenDownloadsIds = {4}});
        QTest::newRow("a subtitle alone") << alone({.subtitles = {{}}});
    }
    void recordsReadBackAsTheirKeyValueForm()
    {
        QFETCH(AbstractDownloadPersistentInfo, record);
        PersistentRecords read;
        QString why;
        // The ids -1 and 1LL << 50 test sign and width. Writing the record twice also shows that
        // reading the first takes exactly its own bytes, or the second would start in the wrong
        // place.
        QVERIFY2(CompactDownloadRecords::read(blobOf(PersistentRecords{{-1, record}, {1LL << 50, record}}), &read, &why),
                 qPrintable(why));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).first, qint64(-1));
        QCOMPARE(read.at(1).first, qint64(1) << 50);
        // The expected record is the one that went through the hash, not the original: values such
        // as a guid without text are normalised on the way, and the binary form has to end up with
        // the same result.
        const AbstractDownloadPersistentInfo viaKeyValue = persistentInfoFromVariantHash(toVariantHash(record));
        QVERIFY(read.at(0).second == viaKeyValue);
        // Checked apart because QString's == treats a null and an empty string as equal, so the
        // comparison above cannot tell them apart.
        QCOMPARE(read.at(0).second.rarelySet->userAgent.isNull(), viaKeyValue.rarelySet->userAgent.isNull());
        QCOMPARE(toVariantHash(read.at(1).second), toVariantHash(record));
    }

    void runTimeRecordsReadBackAsTheirKeyValueForm()
    {
        // The default record covers the case where optional parts are absent, the full one the
        // case where they are present.
        for (const AbstractDownloadRunTimeInfo& record : {AbstractDownloadRunTimeInfo(), fullRunTime()}) {
            RunTimeRecords read;
            QString why;
            QVERIFY2(CompactDownloadRecords::read(blobOf(RunTimeRecords{{3, record}}), &read, &why), qPrintable(why));
            QCOMPARE(read.size(), 1);
            QCOMPARE(read.at(0).first, qint64(3));
            const AbstractDownloadRunTimeInfo viaKeyValue = runTimeInfoFromVariantHash(toVariantHash(record));
            QVERIFY(!read.at(0).second.differsFrom(viaKeyValue));
            QCOMPARE(toVariantHash(read.at(0).second), toVariantHash(viaKeyValue));
        }
        // An empty batch is a count of nothing.
        RunTimeRecords none;
        QString why;
        QVERIFY(CompactDownloadRecords::read(blobOf(RunTimeRecords{}), &none, &why));
        QVERIFY(none.isEmpty());
    }

    // A time keeps its instant and the way it was given: local, UTC, an
    // offset or a named zone.
    void timesKeepTheirZone()
    {
        const qint64 ms = 1760000000123LL;
        // The same instant in four notations plus an invalid time. The offset is in seconds, so -5
        // * 3600 is five hours behind UTC.
        const QList<QDateTime> times = {QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime),
                                        QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC),
                                        QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, -5 * 3600),
                                        QDateTime::fromMSecsSinceEpoch(ms, QTimeZone("Europe/Berlin")),
                                        QDateTime()};
        for (const QDateTime& time : times) {
            AbstractDownloadRunTimeInfo info;
            AbstractDownloadLockOperationInfo op;
            op.error = AbstractError(1, "c", "s");
            op.errorTime = time;
            info.lockOperation = op;
            RunTimeRecords read;
            QString why;
            QVERIFY2(CompactDownloadRecords::read(blobOf(RunTimeRecords{{1, info}}), &read, &why), qPrintable(why));
            const QDateTime got = read.at(0).second.lockOperation.get().errorTime;
            // QDateTime's == compares instants, so a Berlin time read back as UTC would pass it.
            // The spec, offset and zone are therefore compared as well; a zone reduced to its
            // current offset would pass the offset check but fail on the spec.
            QCOMPARE(got, time);
            QCOMPARE(got.isValid(), time.isValid());
            QCOMPARE(got.timeSpec(), time.timeSpec());
            QCOMPARE(got.offsetFromUtc(), time.offsetFromUtc());
            QCOMPARE(got.timeZone(), time.timeZone());
        }
    }

    // Damage is refused whole, with a reason, and leaves no records.
    void damageIsRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QString>("why");
        const QByteArray two = blobOf(PersistentRecords{{1, fullPersistent()}, {2, AbstractDownloadPersistentInfo()}});
        const QByteArray one = blobOf(PersistentRecords{{1, fullPersistent()}});
        QTest::newRow("empty") << QByteArray() << "cut short before their count";
        // begin() alone is 4 bytes, so a count of 1 promises a record with nothing behind it.
        QTest::newRow("count only") << withCount(CompactDownloadRecords::begin(), 1) << "more than its 4 bytes hold";
        // Must be refused for the count itself, by comparing it with the bytes present. The next
        // row's count of 2 is small enough to pass that check and fails later, at the missing
        // record; records are numbered from 0 in the messages.
        QTest::newRow("count above the bytes") << withCount(one, 0xFFFFFFFFu) << "count of 4294967295 records";
        QTest::newRow("count above the records") << withCount(one, 2) << "record 1 of 2 is cut short";
        // The first record reads well, and the refusal comes from the bytes left over after it.
        QTest::newRow("count below the records") << withCount(two, 1) << "bytes follow the last of its 1 records";
        QTest::newRow("cut inside a record") << two.left(two.size() - 3) << "record 1 of 2 is cut short";
        QTest::newRow("trailing byte") << two + QByteArray(1, '\0') << "bytes follow the last of its 2 records";

        // A list count inside a record far above what is left: the first
        // field, the originators' names, follows the id.
        QByteArray hugeList = one;
        // Skips the header and the 8 bytes of the id, then overwrites the names count, 2 in this
        // record, with 2147483647 in big-endian order. The reader has to notice that so many names
        // cannot fit. data() detaches the copy, so one is unchanged.
        qToBigEndian<quint32>(0x7FFFFFFFu, hugeList.data() + CompactDownloadRecords::HeaderBytes + 8);
        QTest::newRow("list count above the bytes") << hugeList << "record 0 of 1 is cut short or malformed";
    }
    void damageIsRefusedWhole()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QString, why);
        // Starts with a record already in the list, so the check for an empty list at the end
        // proves that a failed read clears it rather than leaving it alone.
        PersistentRecords read{{9, AbstractDownloadPersistentInfo()}};
        QString reason;
        QVERIFY(!CompactDownloadRecords::read(blob, &read, &reason));
        QVERIFY2(reason.contains(why), qPrintable(reason));
        QVERIFY(read.isEmpty());
    }

    // No prefix of a valid byte string reads: a cut anywhere is seen.
    void everyCutIsSeen()
    {
        const QByteArray persistent = blobOf(PersistentRecords{{1, fullPersistent()}, {2, memoryDestination()}});
        // Stops before the full size, which is the one length that reads. The lengths include 0,
        // cuts inside the count, and the cut exactly between the two records, where only the count
        // of 2 reveals the loss.
        for (qsizetype n = 0; n < persistent.size(); ++n) {
            PersistentRecords read;
            QString why;
            // Prints the length on failure, which tells at which byte a cut went unnoticed.
            QVERIFY2(!CompactDownloadRecords::read(persistent.left(n), &read, &why), qPrintable(QString::number(n)));
            QVERIFY(read.isEmpty());
        }
        // The default record comes last here, so the final cuts fall into a record that is mostly
        // empty.
        const QByteArray runTime = blobOf(RunTimeRecords{{1, fullRunTime()}, {2, AbstractDownloadRunTimeInfo()}});
        for (qsizetype n = 0; n < runTime.size(); ++n) {
            RunTimeRecords read;
            QString why;
            QVERIFY2(!CompactDownloadRecords::read(runTime.left(n), &read, &why), qPrintable(QString::number(n)));
            QVERIFY(read.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestCompactDownloadRecords)
#include "tst_compactdownloadrecords.moc"
