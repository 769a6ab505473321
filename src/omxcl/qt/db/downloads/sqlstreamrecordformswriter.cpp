/*
 * Turns file lists and descriptions into blobs by appending bytes to one buffer, with no hash or
 * variant built on the way. A hash goes out as an entry count and then its entries, an entry as a
 * ready-made head followed by the bare value. Nothing checks that these parts fit together, so a
 * count has to match the entries written after it, and a value the type its head names. Both
 * public methods share one table of heads, constant once built.
 */
#include "qt/db/downloads/sqlstreamrecordformswriter.h"

#include "data/qt/qtdatastreambytes.h"

#include <QMetaType>

namespace {

// A hash entry's bytes before its value, as QVariant's save writes them: the
// key, the value's type, the null flag (never set: each value is a typed one).
// Made once: each row wrote every key's characters again.
QByteArray entryHead(const QString& key, int type)
{
    // For the key "size" this gives 17 bytes: 4 for the text's length in bytes, 8 for its four
    // UTF-16 characters, 4 for the type and 1 for the flag.
    QByteArray head;
    QtDataStreamBytes out(head);
    out.text(key);
    out.number(quint32(type));
    out.flag(false);
    return head;
}

// A head depends on key and type alone, so one can serve different hashes: size is written for a
// file and for each of its sections. Changing a type here also changes which entry method below
// may write the value.
struct EntryHeads
{
    const QByteArray originType = entryHead(QStringLiteral("originType"), QMetaType::Int);
    const QByteArray details = entryHead(QStringLiteral("details"), QMetaType::QVariantHash);
    const QByteArray path = entryHead(QStringLiteral("path"), QMetaType::QString);
    const QByteArray size = entryHead(QStringLiteral("size"), QMetaType::LongLong);
    const QByteArray priority = entryHead(QStringLiteral("priority"), QMetaType::Int);
    const QByteArray sections = entryHead(QStringLiteral("sections"), QMetaType::QVariantList);
    const QByteArray writeOffset = entryHead(QStringLiteral("writeOffset"), QMetaType::LongLong);
    const QByteArray tmpPath = entryHead(QStringLiteral("tmpPath"), QMetaType::QString);
    const QByteArray flags = entryHead(QStringLiteral("flags"), QMetaType::UInt);
    const QByteArray lastModified = entryHead(QStringLiteral("lastModified"), QMetaType::LongLong);
    const QByteArray type = entryHead(QStringLiteral("type"), QMetaType::Int);
    const QByteArray contentType = entryHead(QStringLiteral("contentType"), QMetaType::QString);
    const QByteArray format = entryHead(QStringLiteral("format"), QMetaType::QString);
    const QByteArray width = entryHead(QStringLiteral("width"), QMetaType::Int);
    const QByteArray height = entryHead(QStringLiteral("height"), QMetaType::Int);
    const QByteArray bitrate = entryHead(QStringLiteral("bitrate"), QMetaType::Int);
    const QByteArray fps = entryHead(QStringLiteral("fps"), QMetaType::Int);
    const QByteArray duration = entryHead(QStringLiteral("duration"), QMetaType::Int);
    const QByteArray language = entryHead(QStringLiteral("language"), QMetaType::QString);
    const QByteArray offset = entryHead(QStringLiteral("offset"), QMetaType::LongLong);
    const QByteArray done = entryHead(QStringLiteral("done"), QMetaType::LongLong);
    const QByteArray title = entryHead(QStringLiteral("title"), QMetaType::QString);
    const QByteArray filesTypes = entryHead(QStringLiteral("filesTypes"), QMetaType::QVariantList);
    const QByteArray previewImageUrl = entryHead(QStringLiteral("previewImageUrl"), QMetaType::QUrl);
    const QByteArray mediaDurationHr = entryHead(QStringLiteral("mediaDurationHr"), QMetaType::QString);
    const QByteArray ageHr = entryHead(QStringLiteral("ageHr"), QMetaType::QString);
    // A list item's type and null flag.
    const QByteArray hashItem = QByteArray::fromHex("0000001c00");
    // The first four bytes are the type, 4 being QMetaType::LongLong, the last is the null flag.
    // List items have no key, so entryHead() does not fit them.
    const QByteArray longItem = QByteArray::fromHex("0000000400");
};

const EntryHeads& heads()
{
    // A function-local static is built once, by the first caller, even when several threads arrive
    // together.
    static const EntryHeads h;
    return h;
}

class HashBytes : public QtDataStreamBytes
{
public:
    using QtDataStreamBytes::QtDataStreamBytes;

    void head(const QByteArray& bytes) { raw(bytes); }
    // The cast keeps the bits, so -1 goes out as ffffffff, the four bytes that an Int or a UInt
    // head calls for.
    void intEntry(const QByteArray& h, int value)
    {
        head(h);
        number(quint32(value));
    }
    void longEntry(const QByteArray& h, qint64 value)
    {
        head(h);
        number(quint64(value));
    }
    void textEntry(const QByteArray& h, const QString& value)
    {
        head(h);
        text(value);
    }
};

void appendDetails(HashBytes& out, const EntryHeads& h, const AbstractFileDetails& d)
{
    // Must equal the number of entries below: with one more entry and the same count, its bytes
    // would be taken for whatever follows the hash.
    out.count(9);
    out.intEntry(h.type, d.type);
    out.textEntry(h.contentType, d.contentType);
    out.textEntry(h.format, d.format);
    out.intEntry(h.width, d.width);
    out.intEntry(h.height, d.height);
    out.intEntry(h.bitrate, d.bitrate);
    out.intEntry(h.fps, d.fps);
    out.intEntry(h.duration, d.duration);
    out.textEntry(h.language, d.language);
}

void appendFile(HashBytes& out, const EntryHeads& h, const AbstractDownloadFileInfo& f)
{
    // The count comes before the entries, so this has to be known first. A file without a valid
    // time gets nine entries and no lastModified key at all.
    const bool modified = f.lastModified.isValid();
    out.count(modified ? 10 : 9);
    out.intEntry(h.originType, f.originType);
    out.head(h.details);
    appendDetails(out, h, f.details);
    out.textEntry(h.path, f.path);
    out.longEntry(h.size, f.size);
    out.intEntry(h.priority, f.priority);
    out.head(h.sections);
    out.count(f.sections.size());
    for (const AbstractDownloadFileSection& s : f.sections) {
        // Each section is a variant of its own, so its type precedes the count of its three
        // entries.
        out.head(h.hashItem);
        out.count(3);
        out.longEntry(h.offset, s.offset);
        out.longEntry(h.size, s.size);
        out.longEntry(h.done, s.done);
    }
    out.longEntry(h.writeOffset, f.writeOffset);
    out.textEntry(h.tmpPath, f.tmpPath);
    out.intEntry(h.flags, f.flags);
    if (modified)
        out.longEntry(h.lastModified, f.lastModified.toMSecsSinceEpoch());
}

} // namespace

QByteArray SqlStreamRecordFormsWriter::files(const QList<AbstractDownloadFileInfo>& files)
{
    const EntryHeads& h = heads();
    QByteArray blob;
    // About what one small file takes: a row's list grows once, if at all.
    blob.reserve(600 * qMax<qsizetype>(files.size(), 1));
    HashBytes out(blob);
    // For an empty list the count is the whole blob.
    out.count(files.size());
    for (const AbstractDownloadFileInfo& f : files)
        appendFile(out, h, f);
    return blob;
}

QByteArray SqlStreamRecordFormsWriter::description(const AbstractDownloadDescription& d)
{
    const EntryHeads& h = heads();
    QByteArray blob;
    blob.reserve(200);
    HashBytes out(blob);
    out.count(5);
    out.textEntry(h.title, d.title);
    out.head(h.filesTypes);
    out.count(d.filesTypes.size());
    for (int type : d.filesTypes) {
        // The item is declared LongLong, so the int is widened to eight bytes with its sign; four
        // bytes would shift everything after it.
        out.head(h.longItem);
        out.number(quint64(qint64(type)));
    }
    // As the stream writes a URL: its encoded form, none for an invalid one.
    out.head(h.previewImageUrl);
    out.bytes(d.previewImageUrl.isValid() ? d.previewImageUrl.toEncoded() : QByteArray());
    out.textEntry(h.mediaDurationHr, d.mediaDurationHr);
    out.textEntry(h.ageHr, d.ageHr);
    return blob;
}
