/*
 * Holds the direct readers and writers of stored download records against the general path, which
 * goes through QVariantHash and QDataStream and serves as the reference. What a direct reader
 * accepts has to give the same records as the general path, and what a direct writer produces has
 * to match the streamed form. Each test is data driven: its _data method fills the rows, and
 * QFETCH takes them by column name. Rows with damaged bytes or unexpected types cover refusal,
 * where a direct reader returns false and leaves the caller's object as it was.
 */
#include <QtTest>

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/sqlstreamblobfastwriter.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/db/downloads/sqlstreamrecordformswriter.h"
#include "qt/db/sqlstreamblob.h"
#include "qt/db/sqlstreamformwalker.h"

namespace {

// Fills a file whose sections are chosen by number; with 0 the list stays empty. A null path still
// gives a tmpPath of ".part", so a test that needs both null has to clear tmpPath itself.
AbstractDownloadFileInfo blobTestFile(const QString& path, int sections)
{
    AbstractDownloadFileInfo f;
    f.originType = 2;
    f.details = {3, QStringLiteral("video/mp4"), QStringLiteral("mp4"), 1920, 1080, 5000, 30, 61, QStringLiteral("de")};
    f.path = path;
    f.size = 1000;
    f.lastModified = QDateTime::fromMSecsSinceEpoch(1700000000123);
    f.priority = 0;
    // The numbers grow with the index, so mixed up sections show: the third one is {200, 100, 20}.
    for (int i = 0; i < sections; ++i)
        f.sections.append({i * 100, 100, i * 10});
    f.writeOffset = 7;
    f.tmpPath = path + QStringLiteral(".part");
    f.flags = AbstractDownloadFileInfo::FileCreated | AbstractDownloadFileInfo::FilePreallocated;
    return f;
}

// A file's hash written key by key, so a test can give keys twice, unknown
// keys and values of other types, as no QVariantHash would.
QByteArray blobOfEntries(const QList<std::pair<QString, QVariant>>& entries)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    // The version fixes how values are encoded, so it has to be set before the first write.
    stream.setVersion(QDataStream::Qt_5_12);
    // These two counts are what the stream puts before a list of one hash: the number of hashes,
    // then the number of entries. Keys and values follow in the order given, repeated keys
    // included.
    stream << quint32(1) << quint32(entries.size());
    for (const auto& [key, value] : entries)
        stream << key << value;
    return blob;
}

// Equal with the same types all through: QVariant's equality takes an int for
// the long long of the same value, and the stored type is what readers see.
bool sameTyped(const QVariant& a, const QVariant& b);

// Keys are unique within a hash, so equal sizes and each key of one found in the other mean equal
// key sets. The values go to the QVariant overload, which comes back here for nested hashes; hence
// the declaration above.
bool sameTyped(const QVariantHash& a, const QVariantHash& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        // contains() is needed because value() gives an invalid QVariant for a missing key, which
        // would pass as equal to a stored invalid one.
        if (!b.contains(it.key()) || !sameTyped(it.value(), b.value(it.key())))
            return false;
    }
    return true;
}

bool sameTyped(const QVariant& a, const QVariant& b)
{
    // Type and null state come first: an int 5 and a long long 5 are equal to QVariant but not
    // here.
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    // Hashes and lists are taken apart rather than compared with ==, which would fall back to the
    // loose equality for the values inside them.
    if (a.typeId() == QMetaType::QVariantHash)
        return sameTyped(a.toHash(), b.toHash());
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameTyped(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    // Texts and byte arrays: null and empty ones are stored apart.
    if (a.typeId() == QMetaType::QString)
        return a.toString().isNull() == b.toString().isNull() && a == b;
    if (a.typeId() == QMetaType::QByteArray)
        return a.toByteArray().isNull() == b.toByteArray().isNull() && a == b;
    return a == b;
}

} // namespace

class TstRecordFormsBlobReader : public QObject
{
    Q_OBJECT

private slots:
    void walkerReadsValuesAsTheDataStreamWritesThem_data();
    void walkerReadsValuesAsTheDataStreamWritesThem();
    void readsAsTheGeneralPathReads_data();
    void readsAsTheGeneralPathReads();
    void descriptionsReadAsTheGeneralPathReads_data();
    void descriptionsReadAsTheGeneralPathReads();
    void emptyListsAreKnownAsTheGeneralPathReadsThem_data();
    void emptyListsAreKnownAsTheGeneralPathReadsThem();
    void countsBeyondTheBlobReadAsNothing_data();
    void countsBeyondTheBlobReadAsNothing();
    void fastWriterWritesTheDataStreamsBytes_data();
    void fastWriterWritesTheDataStreamsBytes();
    void recordFormsWriterWritesWhatTheStreamWrites_data();
    void recordFormsWriterWritesWhatTheStreamWrites();
};

void TstRecordFormsBlobReader::walkerReadsValuesAsTheDataStreamWritesThem_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("negative int") << QVariant(-123456);
    // Above the range of int, so reading it as a signed number would show.
    QTest::newRow("uint") << QVariant(4000000000u);
    QTest::newRow("long long") << QVariant(qlonglong(-9000000000000000000LL));
    QTest::newRow("unsigned long long") << QVariant(qulonglong(18000000000000000000ULL));
    QTest::newRow("double") << QVariant(-1234.5678e-9);
    // The last character lies outside the basic plane and takes two UTF-16 units, so counting
    // characters instead of units would cut the text.
    QTest::newRow("text") << QVariant(QStringLiteral("Ärger 日本 \U0001F600"));
    // The stream writes a null text with a length of 0xffffffff and an empty one with a length of
    // 0, so the two need separate rows.
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    // The length is passed because the array holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1\xff", 3));
    QTest::newRow("null bytes") << QVariant(QByteArray());
    QTest::newRow("URL") << QVariant(QUrl(QStringLiteral("https://u@h.invalid/a b?q=ü#f")));
    QTest::newRow("empty URL") << QVariant(QUrl());
    QTest::newRow("URL of an empty text") << QVariant(QUrl(QStringLiteral("")));
    // The inner list makes the walker read a value inside a value inside a value.
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("x"), QVariantList{2.5}});
}

// The walker decodes the bytes itself: whatever the data stream wrote, it reads alike.
void TstRecordFormsBlobReader::walkerReadsValuesAsTheDataStreamWritesThem()
{
    QFETCH(QVariant, value);

    QByteArray blob;
    {
        QDataStream stream(&blob, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_12);
        stream << value;
    }
    SqlStreamFormWalker walker(blob);
    quint32 type = 0;
    QVariant read;
    // A streamed value starts with its type and a null flag. The walker reads this header first,
    // and the type it finds tells readValue() how to decode what follows.
    QVERIFY(walker.readTypeHeader(&type));
    QVERIFY(walker.readValue(type, &read));
    QVERIFY(walker.isOk());
    // Checked on its own because QVariant's equality also holds between different number types.
    QCOMPARE(read.metaType(), value.metaType());
    QCOMPARE(read, value);
    // QString's equality takes null and empty as the same, so the null state is compared
    // separately; the byte arrays below need this too.
    if (value.metaType().id() == QMetaType::QString)
        QCOMPARE(read.toString().isNull(), value.toString().isNull());
    if (value.metaType().id() == QMetaType::QByteArray)
        QCOMPARE(read.toByteArray().isNull(), value.toByteArray().isNull());
    if (value.metaType().id() == QMetaType::QUrl) {
        QCOMPARE(read.toUrl().isValid(), value.toUrl().isValid());
        QCOMPARE(read.toUrl().isEmpty(), value.toUrl().isEmpty());
        // Comparing the encoded texts also covers the user name, the space, the umlaut and the
        // fragment.
        QCOMPARE(read.toUrl().toString(QUrl::FullyEncoded), value.toUrl().toString(QUrl::FullyEncoded));
    }

    // Every prefix is damage, never a value.
    for (qsizetype cut = 0; cut < blob.size(); ++cut) {
        // The cuts run from no bytes to one byte less than the whole. A bool takes six bytes, four
        // for the type, one for the null flag and one for the value, so its prefixes have 0 to 5
        // bytes.
        SqlStreamFormWalker shortWalker(blob.left(cut));
        QVariant partial;
        const bool whole = shortWalker.readTypeHeader(&type) && shortWalker.readValue(type, &partial);
        QVERIFY2(!whole, qPrintable(QStringLiteral("read from %1 of %2 bytes").arg(cut).arg(blob.size())));
    }
}

void TstRecordFormsBlobReader::readsAsTheGeneralPathReads_data()
{
    QTest::addColumn<QByteArray>("blob");
    // Says whether readFiles() takes the blob. Where it does, the expected files are not listed
    // but come from the general path.
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no files") << SqlStreamBlobValues::fromHashList({}) << true;
    QTest::newRow("every field of two files")
        << SqlStreamBlobValues::fromHashList(
               filesToVariantHashList({blobTestFile(QStringLiteral("a ü.mp4"), 1), blobTestFile(QString(), 3)}))
        << true;
    QTest::newRow("default file") << SqlStreamBlobValues::fromHashList(filesToVariantHashList({{}})) << true;
    // The row does not say which of the two paths wins or what becomes of a size given as text; it
    // demands that both ways of reading agree on it.
    QTest::newRow("missing keys, unknown key, key given twice")
        << blobOfEntries({{QStringLiteral("path"), QStringLiteral("first")},
                          {QStringLiteral("unknownKey"), 5},
                          {QStringLiteral("size"), QStringLiteral("12")},
                          {QStringLiteral("path"), QStringLiteral("second")}})
        << true;
    // Texts, a double and a negative flags value stand where other types are usual, down into
    // details and sections. The direct reader has to convert them just as the general path does.
    QTest::newRow("fields of other types convert as there")
        << blobOfEntries({{QStringLiteral("originType"), QStringLiteral("7")},
                          {QStringLiteral("priority"), 3.7},
                          {QStringLiteral("flags"), -1},
                          {QStringLiteral("writeOffset"), 5},
                          {QStringLiteral("tmpPath"), 9},
                          {QStringLiteral("lastModified"), 5000},
                          {QStringLiteral("details"),
                           QVariantHash{{QStringLiteral("width"), QStringLiteral("640")},
                                        {QStringLiteral("type"), qlonglong(3)},
                                        {QStringLiteral("language"), 5},
                                        {QStringLiteral("format"), QStringLiteral("mp4")}}},
                          {QStringLiteral("sections"),
                           QVariantList{QVariantHash{{QStringLiteral("offset"), 4},
                                                     {QStringLiteral("done"), QStringLiteral("7")},
                                                     {QStringLiteral("size"), qlonglong(9)},
                                                     {QStringLiteral("other"), 1}}}}})
        << true;
    // This blob is a sound stream. The refusal is about the QDateTime, a type the direct reader
    // does not take in this place.
    QTest::newRow("a value of another type")
        << blobOfEntries({{QStringLiteral("path"), QStringLiteral("p")},
                          {QStringLiteral("lastModified"), QDateTime::fromSecsSinceEpoch(5)}})
        << false;
    // A map and a hash are different types in the stream, even with the same entries, and details
    // are taken only as a hash.
    QTest::newRow("details as a map")
        << blobOfEntries({{QStringLiteral("details"), QVariantMap{{QStringLiteral("width"), 5}}}}) << false;
    QTest::newRow("sections not a list") << blobOfEntries({{QStringLiteral("sections"), 5}}) << false;
    // An unknown key of ordinary length is skipped, as the row with unknownKey shows, but this one
    // makes the reader refuse the blob.
    QTest::newRow("a key longer than any key") << blobOfEntries({{QString(100, QLatin1Char('k')), 1}}) << false;

    const QByteArray whole = SqlStreamBlobValues::fromHashList(
        filesToVariantHashList({blobTestFile(QStringLiteral("x"), 2)}));
    QTest::newRow("cut short") << whole.left(whole.size() - 3) << false;
    // The first four bytes announce 2147483647 hashes in a blob of eight bytes.
    QTest::newRow("a count beyond the blob") << QByteArray::fromHex("7fffffff00000001") << false;
    // Read as a big-endian count, the first four letters announce 1734439522 hashes, and three
    // bytes follow.
    QTest::newRow("not a stream") << QByteArray("garbage") << false;
}

void TstRecordFormsBlobReader::readsAsTheGeneralPathReads()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, accepted);

    // The list starts with one file, which shows two things: an accepted blob replaces the content
    // instead of adding to it, and a refused one does not touch it.
    QList<AbstractDownloadFileInfo> files{blobTestFile(QStringLiteral("left alone"), 1)};
    const QList<AbstractDownloadFileInfo> before = files;
    QCOMPARE(SqlStreamRecordFormsReader::readFiles(blob, &files), accepted);
    if (accepted)
        QCOMPARE(files, filesFromVariantHashList(SqlStreamBlobValues::toHashList(blob)));
    else
        QCOMPARE(files, before);
}

void TstRecordFormsBlobReader::descriptionsReadAsTheGeneralPathReads_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("accepted");

    const AbstractDownloadDescription full{QStringLiteral("Clip ü"), {1, 4, 9},
                                           QUrl(QStringLiteral("https://img.invalid/p q.png")), QStringLiteral("1:02"),
                                           QStringLiteral("3 days")};
    QTest::newRow("every field") << SqlStreamBlobValues::fromHash(toVariantHash(full)) << true;
    QTest::newRow("defaults") << SqlStreamBlobValues::fromHash(toVariantHash(AbstractDownloadDescription())) << true;
    // The URL comes as a text and the file types as a text and an int, and all of them have to
    // convert as on the general path.
    QTest::newRow("preview as text, types as texts")
        << SqlStreamBlobValues::fromHash({{QStringLiteral("previewImageUrl"), QStringLiteral("https://a.invalid/x")},
                                          {QStringLiteral("filesTypes"), QVariantList{QStringLiteral("3"), 2}}})
        << true;
    // A hash where a text belongs is refused, although the blob itself is intact.
    QTest::newRow("a nested hash")
        << SqlStreamBlobValues::fromHash({{QStringLiteral("title"), QVariantHash{{QStringLiteral("a"), 1}}}}) << false;
    const QByteArray whole = SqlStreamBlobValues::fromHash(toVariantHash(full));
    // The cut falls into the entry written last. Which key that is depends on the order of the
    // hash, and the refusal must not depend on it.
    QTest::newRow("cut short") << whole.left(whole.size() - 5) << false;
}

void TstRecordFormsBlobReader::descriptionsReadAsTheGeneralPathReads()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, accepted);

    // The title is set beforehand so that a refused blob can be seen to leave the description
    // alone.
    AbstractDownloadDescription desc{QStringLiteral("left alone"), {}, {}, {}, {}};
    const AbstractDownloadDescription before = desc;
    QCOMPARE(SqlStreamRecordFormsReader::readDescription(blob, &desc), accepted);
    if (accepted)
        QCOMPARE(desc, descriptionFromVariantHash(SqlStreamBlobValues::toHash(blob)));
    else
        QCOMPARE(desc, before);
}

void TstRecordFormsBlobReader::emptyListsAreKnownAsTheGeneralPathReadsThem_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("known");

    const QByteArray empty = SqlStreamBlobValues::fromVariant(QVariantList());
    QTest::newRow("an empty list") << empty << true;
    // Takes the list as subtitlesToVariant() makes it, to show that no subtitles are stored in the
    // form isEmptyList() knows.
    QTest::newRow("no subtitles") << SqlStreamBlobValues::fromVariant(subtitlesToVariant({})) << true;
    QTest::newRow("one subtitle")
        << SqlStreamBlobValues::fromVariant(subtitlesToVariant(
               {{1, QUrl(QStringLiteral("https://s.invalid/en.vtt")), QStringLiteral("vtt"), QStringLiteral("en"),
                 QStringLiteral("English")}}))
        << false;
    // Empty as well, but of another type, so it is not taken for an empty list.
    QTest::newRow("an empty hash") << SqlStreamBlobValues::fromVariant(QVariantHash()) << false;
    // An item without a value is still an item, so the count of this list is one.
    QTest::newRow("a list of one empty item") << SqlStreamBlobValues::fromVariant(QVariantList{QVariant()}) << false;
    // The blob has to end with the list; one byte more and it is no longer known as empty.
    QTest::newRow("bytes after the list") << empty + QByteArray("x") << false;
    QTest::newRow("cut short") << empty.left(empty.size() - 1) << false;
    QTest::newRow("no bytes") << QByteArray() << false;
}

void TstRecordFormsBlobReader::emptyListsAreKnownAsTheGeneralPathReadsThem()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, known);
    QCOMPARE(SqlStreamRecordFormsReader::isEmptyList(blob), known);
    // Only a true answer promises something: the general path then finds neither subtitles nor
    // mirrors in the same blob. For false nothing more is checked, since the blob may hold entries
    // or be damaged.
    if (known) {
        QVERIFY(subtitlesFromVariant(SqlStreamBlobValues::toVariant(blob)).isEmpty());
        QVERIFY(mirrorsFromVariant(SqlStreamBlobValues::toVariant(blob)).isEmpty());
    }
}

// A damaged or foreign database gives counts that QDataStream would reserve
// for as they are: four bytes asked for 23 GB and the start died.
void TstRecordFormsBlobReader::countsBeyondTheBlobReadAsNothing_data()
{
    QTest::addColumn<QByteArray>("blob");
    // Names the reader that the row is aimed at; the checks after the reads are chosen by it.
    QTest::addColumn<QString>("form");

    const auto streamed = [](const std::function<void(QDataStream&)>& write) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_12);
        write(stream);
        return bytes;
    };
    // These four bytes are the whole blob: a count of 2886343206 with nothing after it.
    QTest::newRow("files list of 2.9 billion") << QByteArray::fromHex("ac0a1a26") << "files";
    // The outer count of one is true, and the false one sits in the list under the key "k".
    // Checking the outermost count alone would miss it.
    QTest::newRow("list inside a hash") << streamed([](QDataStream& s) {
        s << quint32(1) << QStringLiteral("k") << quint32(QMetaType::QVariantList) << qint8(0) << quint32(0x7fffffff);
    }) << "hash";
    // A QStringList is a type of its own in the stream, with its own count, so it needs a row
    // besides the QVariantList.
    QTest::newRow("string list in a value") << streamed([](QDataStream& s) {
        s << quint32(QMetaType::QStringList) << qint8(0) << quint32(0x7fffffff);
    }) << "value";
    // 0x20000000 sizes of eight bytes make exactly 4294967296 bytes, which wraps to 0 in 32 bits.
    // A bound computed that narrowly would let this count pass.
    QTest::newRow("sizes") << streamed([](QDataStream& s) { s << quint32(0x20000000) << qint64(1); }) << "sizes";
    QTest::newRow("string list inside a list")
        << streamed([](QDataStream& s) { s << quint32(1) << quint32(0x40000000); }) << "names";
}

void TstRecordFormsBlobReader::countsBeyondTheBlobReadAsNothing()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, form);
    // Every reader meets every blob; none reserves what the counts ask for.
    const QList<QVariantHash> files = SqlStreamBlobValues::toHashList(blob);
    const QVariantHash hash = SqlStreamBlobValues::toHash(blob);
    const QVariant value = SqlStreamBlobValues::toVariant(blob);
    // Starts with an entry, as names does below, because a failed SqlStreamBlob::read() has to
    // leave an empty list. The record readers above behave differently and keep what was there.
    QList<qint64> sizes{1};
    const bool sizesRead = SqlStreamBlob::read(blob, sizes);
    QList<QStringList> names{{QStringLiteral("x")}};
    const bool namesRead = SqlStreamBlob::read(blob, names);
    if (form == QLatin1String("files"))
        QVERIFY(files.isEmpty());
    else if (form == QLatin1String("hash"))
        QVERIFY(hash.isEmpty());
    else if (form == QLatin1String("value"))
        QVERIFY(!value.isValid());
    else if (form == QLatin1String("sizes"))
        QVERIFY(!sizesRead && sizes.isEmpty());
    else
        QVERIFY(!namesRead && names.isEmpty());

    // The same forms with their true counts read whole.
    const QList<QVariantHash> one{{{QStringLiteral("path"), QStringLiteral("a")}}};
    // The limit on counts must not be too strict either: blobs whose counts just fit have to read
    // completely.
    QCOMPARE(SqlStreamBlobValues::toHashList(SqlStreamBlobValues::fromHashList(one)), one);
    const QList<QStringList> exact{{QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}};
    QVERIFY(SqlStreamBlob::read(SqlStreamBlob::write(exact), names));
    QCOMPARE(names, exact);
    const QList<qint64> counted{5, 6};
    QVERIFY(SqlStreamBlob::read(SqlStreamBlob::write(counted), sizes));
    QCOMPARE(sizes, counted);
}

void TstRecordFormsBlobReader::fastWriterWritesTheDataStreamsBytes_data()
{
    QTest::addColumn<QList<QVariantHash>>("hashes");
    // Says whether the fast writer takes the hashes itself. The bytes finally stored have to be
    // the same in both cases.
    QTest::addColumn<bool>("fast");
    // Gathers the value types the fast writer handles, with null and empty texts under separate
    // keys and a list and a hash nested as values.
    const QVariantHash plain{{QStringLiteral("bool"), true},
                             {QStringLiteral("int"), -123456},
                             {QStringLiteral("uint"), 4000000000u},
                             {QStringLiteral("long long"), qlonglong(-9000000000000000000LL)},
                             {QStringLiteral("unsigned long long"), qulonglong(18000000000000000000ULL)},
                             {QStringLiteral("double"), -1234.5678e-9},
                             {QStringLiteral("text \u00c4"), QStringLiteral("\u00c4rger \U0001F600")},
                             {QStringLiteral("null text"), QString()},
                             {QStringLiteral("empty text"), QStringLiteral("")},
                             {QStringLiteral("bytes"), QByteArray("\0\1\xff", 3)},
                             {QStringLiteral("null bytes"), QByteArray()},
                             {QStringLiteral("list"), QVariantList{1, QStringLiteral("a"), QVariantList{}}},
                             {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), qlonglong(5)}}}};
    QTest::newRow("plain values") << QList<QVariantHash>{plain} << true;
    QTest::newRow("a record's files")
        << filesToVariantHashList({blobTestFile(QStringLiteral("a.mp4"), 3), blobTestFile(QStringLiteral("b"), 0)})
        << true;
    QTest::newRow("no hash") << QList<QVariantHash>{} << true;
    QTest::newRow("empty hash") << QList<QVariantHash>{{}} << true;
    QTest::newRow("a time") << QList<QVariantHash>{{{QStringLiteral("t"), QDateTime::fromMSecsSinceEpoch(1)}}} << false;
    // The last URL lacks its closing bracket and is invalid, yet the fast writer has to take it
    // and write the stream's bytes.
    QTest::newRow("URLs")
        << QList<QVariantHash>{{{QStringLiteral("l"), QVariantList{QUrl(QStringLiteral("https://u@h.invalid/a b?q=\u00fc#f"))}},
                                {QStringLiteral("empty"), QUrl()},
                                {QStringLiteral("invalid"), QUrl(QStringLiteral("http://[::1"))}}}
        << true;
    // The QSize sits inside a list inside a hash, so it turns up only below the top level, and the
    // refusal has to reach the outermost call.
    QTest::newRow("a size in a list")
        << QList<QVariantHash>{{{QStringLiteral("l"), QVariantList{QSize(1, 2)}}}} << false;
    QTest::newRow("no value") << QList<QVariantHash>{{{QStringLiteral("v"), QVariant()}}} << false;
}

// Written straight, the records' hashes are the bytes the stream gives them,
// which every reader of stored databases reads; values of other types go
// through the stream.
void TstRecordFormsBlobReader::fastWriterWritesTheDataStreamsBytes()
{
    QFETCH(QList<QVariantHash>, hashes);
    QFETCH(bool, fast);
    QByteArray list;
    QCOMPARE(SqlStreamBlobFastWriter::appendHashList(list, hashes), fast);
    // A refusal must leave no half written bytes in the buffer. An accepted list is never empty
    // here, since even no hashes at all are written as a count of zero.
    QCOMPARE(list.isEmpty(), !fast);
    // Bytes can be compared directly because both calls walk the same hashes and so meet their
    // entries in the same order.
    QCOMPARE(SqlStreamBlobValues::fromHashList(hashes), SqlStreamBlob::write(hashes));
    for (const QVariantHash& hash : hashes) {
        QByteArray one;
        // Each row that expects a refusal holds a single hash, so the answer for the list is also
        // right for that hash alone.
        QCOMPARE(SqlStreamBlobFastWriter::appendHash(one, hash), fast);
        // For an empty hash only the result of appendHash() is checked, not the bytes of
        // fromHash().
        if (!hash.isEmpty())
            QCOMPARE(SqlStreamBlobValues::fromHash(hash), SqlStreamBlob::write(hash));
    }
}

void TstRecordFormsBlobReader::recordFormsWriterWritesWhatTheStreamWrites_data()
{
    QTest::addColumn<QList<AbstractDownloadFileInfo>>("files");
    QTest::addColumn<AbstractDownloadDescription>("desc");

    AbstractDownloadFileInfo nullTexts = blobTestFile(QString(), 0);
    // Cleared by hand, because blobTestFile() makes ".part" even from a null path.
    nullTexts.tmpPath = QString();
    nullTexts.lastModified = {};
    // Null and empty texts stand side by side, so a writer that treats them alike is caught by
    // sameTyped().
    nullTexts.details = {0, QString(), QStringLiteral(""), 0, 0, 0, 0, 0, QString()};
    QTest::newRow("every field of two files, a full description")
        << QList<AbstractDownloadFileInfo>{blobTestFile(QStringLiteral("a \u00fc.mp4"), 1),
                                           blobTestFile(QStringLiteral("b"), 3)}
        << AbstractDownloadDescription{QStringLiteral("Clip \u00fc"), {1, 4, 9},
                                       QUrl(QStringLiteral("https://img.invalid/p q.png")), QStringLiteral("1:02"),
                                       QStringLiteral("3 days")};
    QTest::newRow("null and empty texts, no time, no sections; an invalid preview")
        << QList<AbstractDownloadFileInfo>{nullTexts}
        << AbstractDownloadDescription{QString(), {}, QUrl(QStringLiteral("http://[::1")), QStringLiteral(""), {}};
    QTest::newRow("default file, default description")
        << QList<AbstractDownloadFileInfo>{{}} << AbstractDownloadDescription();
    QTest::newRow("no files") << QList<AbstractDownloadFileInfo>{} << AbstractDownloadDescription();
}

// The rows' files and descriptions, written without their hashes, hold what the
// stream writes of the hashes (the same keys, types, null texts and length; an
// invalid URL as none) and read back as the record's.
void TstRecordFormsBlobReader::recordFormsWriterWritesWhatTheStreamWrites()
{
    QFETCH(QList<AbstractDownloadFileInfo>, files);
    QFETCH(AbstractDownloadDescription, desc);

    const QList<QVariantHash> hashes = filesToVariantHashList(files);
    const QByteArray filesBlob = SqlStreamRecordFormsWriter::files(files);
    // The sizes are compared and not the bytes, since the order of entries in a hash carries no
    // meaning. The length also catches a key written twice, which would vanish once the blob is
    // read into a hash.
    QCOMPARE(filesBlob.size(), SqlStreamBlob::write(hashes).size());
    const QList<QVariantHash> readHashes = SqlStreamBlobValues::toHashList(filesBlob);
    // The expected side goes through the stream and back too, so anything that changes on the way,
    // as an invalid URL does, changes on both sides.
    const QList<QVariantHash> streamedHashes = SqlStreamBlobValues::toHashList(SqlStreamBlob::write(hashes));
    QCOMPARE(readHashes.size(), hashes.size());
    for (qsizetype i = 0; i < hashes.size(); ++i)
        QVERIFY2(sameTyped(readHashes.at(i), streamedHashes.at(i)), qPrintable(QString::number(i)));
    // The file put in beforehand must be gone after the read, also in the row without files.
    QList<AbstractDownloadFileInfo> readFiles{blobTestFile(QStringLiteral("replaced"), 1)};
    QVERIFY(SqlStreamRecordFormsReader::readFiles(filesBlob, &readFiles));
    QCOMPARE(readFiles, files);

    const QVariantHash descHash = toVariantHash(desc);
    const QByteArray descBlob = SqlStreamRecordFormsWriter::description(desc);
    QCOMPARE(descBlob.size(), SqlStreamBlob::write(descHash).size());
    QVERIFY(sameTyped(SqlStreamBlobValues::toHash(descBlob),
                      SqlStreamBlobValues::toHash(SqlStreamBlob::write(descHash))));
    // Title and file types are filled beforehand, so a field the reader fails to reset shows,
    // above all in the rows with default descriptions.
    AbstractDownloadDescription readDesc{QStringLiteral("replaced"), {7}, {}, {}, {}};
    QVERIFY(SqlStreamRecordFormsReader::readDescription(descBlob, &readDesc));
    // Compared with the description read from streamed bytes and not with desc itself, because the
    // invalid preview URL of one row does not survive storing.
    QCOMPARE(readDesc, descriptionFromVariantHash(SqlStreamBlobValues::toHash(SqlStreamBlob::write(descHash))));
}

QTEST_GUILESS_MAIN(TstRecordFormsBlobReader)
#include "tst_recordformsblobreader.moc"
