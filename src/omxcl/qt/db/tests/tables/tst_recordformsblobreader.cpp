#include <QtTest>

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"

namespace {

AbstractDownloadFileInfo blobTestFile(const QString& path, int sections)
{
    AbstractDownloadFileInfo f;
    f.originType = 2;
    f.details = {3, QStringLiteral("video/mp4"), QStringLiteral("mp4"), 1920, 1080, 5000, 30, 61, QStringLiteral("de")};
    f.path = path;
    f.size = 1000;
    f.lastModified = QDateTime::fromMSecsSinceEpoch(1700000000123);
    f.priority = 0;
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
    stream.setVersion(QDataStream::Qt_5_12);
    stream << quint32(1) << quint32(entries.size());
    for (const auto& [key, value] : entries)
        stream << key << value;
    return blob;
}

} // namespace

class TstRecordFormsBlobReader : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheGeneralPathReads_data();
    void readsAsTheGeneralPathReads();
    void descriptionsReadAsTheGeneralPathReads_data();
    void descriptionsReadAsTheGeneralPathReads();
};

void TstRecordFormsBlobReader::readsAsTheGeneralPathReads_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no files") << SqlStreamBlobValues::fromHashList({}) << true;
    QTest::newRow("every field of two files")
        << SqlStreamBlobValues::fromHashList(
               filesToVariantHashList({blobTestFile(QStringLiteral("a ü.mp4"), 1), blobTestFile(QString(), 3)}))
        << true;
    QTest::newRow("default file") << SqlStreamBlobValues::fromHashList(filesToVariantHashList({{}})) << true;
    QTest::newRow("missing keys, unknown key, key given twice")
        << blobOfEntries({{QStringLiteral("path"), QStringLiteral("first")},
                          {QStringLiteral("unknownKey"), 5},
                          {QStringLiteral("size"), QStringLiteral("12")},
                          {QStringLiteral("path"), QStringLiteral("second")}})
        << true;
    QTest::newRow("a value of another type")
        << blobOfEntries({{QStringLiteral("path"), QStringLiteral("p")},
                          {QStringLiteral("lastModified"), QDateTime::fromSecsSinceEpoch(5)}})
        << false;
    QTest::newRow("details as a map")
        << blobOfEntries({{QStringLiteral("details"), QVariantMap{{QStringLiteral("width"), 5}}}}) << false;
    QTest::newRow("sections not a list") << blobOfEntries({{QStringLiteral("sections"), 5}}) << false;
    QTest::newRow("a key longer than any key") << blobOfEntries({{QString(100, QLatin1Char('k')), 1}}) << false;

    const QByteArray whole = SqlStreamBlobValues::fromHashList(
        filesToVariantHashList({blobTestFile(QStringLiteral("x"), 2)}));
    QTest::newRow("cut short") << whole.left(whole.size() - 3) << false;
    QTest::newRow("a count beyond the blob") << QByteArray::fromHex("7fffffff00000001") << false;
    QTest::newRow("not a stream") << QByteArray("garbage") << false;
}

void TstRecordFormsBlobReader::readsAsTheGeneralPathReads()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, accepted);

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
    QTest::newRow("preview as text, types as texts")
        << SqlStreamBlobValues::fromHash({{QStringLiteral("previewImageUrl"), QStringLiteral("https://a.invalid/x")},
                                          {QStringLiteral("filesTypes"), QVariantList{QStringLiteral("3"), 2}}})
        << true;
    QTest::newRow("a nested hash")
        << SqlStreamBlobValues::fromHash({{QStringLiteral("title"), QVariantHash{{QStringLiteral("a"), 1}}}}) << false;
    const QByteArray whole = SqlStreamBlobValues::fromHash(toVariantHash(full));
    QTest::newRow("cut short") << whole.left(whole.size() - 5) << false;
}

void TstRecordFormsBlobReader::descriptionsReadAsTheGeneralPathReads()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, accepted);

    AbstractDownloadDescription desc{QStringLiteral("left alone"), {}, {}, {}, {}};
    const AbstractDownloadDescription before = desc;
    QCOMPARE(SqlStreamRecordFormsReader::readDescription(blob, &desc), accepted);
    if (accepted)
        QCOMPARE(desc, descriptionFromVariantHash(SqlStreamBlobValues::toHash(blob)));
    else
        QCOMPARE(desc, before);
}

QTEST_GUILESS_MAIN(TstRecordFormsBlobReader)
#include "tst_recordformsblobreader.moc"
