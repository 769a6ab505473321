/*
 * Packs many download records into one big-endian byte string and unpacks them again. A batch
 * starts with begin(), which leaves room for the count; each write() appends an id and the
 * record's fields, and setCount() puts the number of records in front. Both read() overloads go
 * through readAll(), which moves a single Input over the bytes and calls the reader function of
 * the record type. No field carries a name or tag, so each reader must take its fields in the
 * order and width its writer used. Input remembers its first failure, so the readers run on
 * without checks and readAll() asks once per record.
 */
#include "inet/qt/download/compactdownloadrecords.h"

#include "data/qt/checkedvariantstreamreader.h"
#include "data/qt/qtdatastreambytes.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <QNetworkCookie>
#include <QtEndian>

namespace CompactDownloadRecords {
namespace {

// What a record holds beyond the stream format's plain values, appended straight
// to the batch's bytes.
class Output : public QtDataStreamBytes
{
public:
    explicit Output(QByteArray& blob) : QtDataStreamBytes(blob) {}

    void i32(qint32 value) { number(value); }
    void i64(qint64 value) { number(value); }
    void u64(quint64 value) { number(value); }
    // An empty URL goes out as a null byte string, which Input::url() turns back into a default
    // QUrl.
    void url(const QUrl& u) { bytes(u.isEmpty() ? QByteArray() : u.toEncoded()); }
    // Sixteen raw bytes with no length in front; Input::uuid() takes exactly that many.
    void uuid(const QUuid& u) { m_out.append(u.toRfc4122()); }
    // One byte for the kind of time, eight for the milliseconds, then an offset or a zone id if
    // the kind needs one. A UTC time thus takes 9 bytes, one with a fixed offset 13, and an
    // invalid one just the NoTime byte.
    void dateTime(const QDateTime& t)
    {
        if (!t.isValid()) {
            m_out.append(char(NoTime));
            return;
        }
        const Qt::TimeSpec kind = t.timeSpec();
        m_out.append(char(kind));
        i64(t.toMSecsSinceEpoch());
        if (kind == Qt::OffsetFromUTC)
            i32(t.offsetFromUtc());
        else if (kind == Qt::TimeZone)
            bytes(t.timeZone().id());
    }
    // Rarely anything: an empty one is a zero length.
    void variants(const QVariantHash& hash)
    {
        if (hash.isEmpty())
            return count(0);
        // Built aside because the length has to stand in front of the streamed form.
        QByteArray form;
        QDataStream out(&form, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << hash;
        bytes(form);
    }
    void variants(const QVariantMap& map)
    {
        if (map.isEmpty())
            return count(0);
        QByteArray form;
        QDataStream out(&form, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        // Wrapped in a QVariant, unlike the hash above, which is streamed bare. Input::map()
        // relies on this: it reads a QVariant and then checks that it holds a map.
        out << QVariant(map);
        bytes(form);
    }

    // Lies outside the Qt::TimeSpec values, which run from 0 to 3, so the first byte of a time can
    // hold either.
    static constexpr char NoTime = char(0x7F);
};

// Reads the byte string trusting none of its counts: each is checked against
// the bytes left before anything is made for it. After a failure every read
// gives an empty value and ok() stays false.
class Input
{
public:
    // Keeps only pointers into the blob, so the blob must outlive this object and stay unchanged
    // while it is read.
    explicit Input(const QByteArray& blob) : m_at(blob.constData()), m_end(blob.constData() + blob.size()) {}

    bool ok() const { return !m_failed; }
    bool atEnd() const { return m_at == m_end; }

    template <typename T>
    T number()
    {
        // take() gives null once anything has failed, and the value is then zero; a zero alone
        // therefore doesn't show failure, only ok() does.
        const char* p = take(sizeof(T));
        return p ? qFromBigEndian<T>(p) : T{};
    }
    qint32 i32() { return number<qint32>(); }
    qint64 i64() { return number<qint64>(); }
    quint64 u64() { return number<quint64>(); }
    bool flag() { return number<quint8>() != 0; }

    // Reads a count of items that take at least minItemBytes each, and fails if the bytes left
    // can't hold them. For 24-byte items with 70 bytes left, a count of 2 passes (48) and a count
    // of 3 fails (72). The result is 0 after a failure, so callers can reserve and loop on it
    // without asking ok().
    quint32 count(qint64 minItemBytes)
    {
        const quint32 n = number<quint32>();
        // Widened to 64 bits before the multiplication, as a large 32-bit count times the item
        // size would wrap around and pass the check.
        if (ok() && qint64(n) * minItemBytes > m_end - m_at)
            m_failed = true;
        return ok() ? n : 0;
    }

    QString text()
    {
        // The length is in bytes, not characters. NullLength stands for a null string and has no
        // bytes after it, so it must be told apart before take() sees it as a huge length.
        const quint32 n = number<quint32>();
        if (!ok() || n == Output::NullLength)
            return QString();
        // UTF-16 needs two bytes per unit: 6 bytes make 3 units, while 5 can't be text.
        if (n % 2 != 0) {
            m_failed = true;
            return QString();
        }
        const char* p = take(n);
        if (!p)
            return QString();
        // Allocated only after take() has found the bytes present, so a false length can't cause a
        // large allocation. The copy below swaps the byte order where needed and accepts an
        // unaligned source.
        QString s(qsizetype(n / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(p, n / 2, s.data());
        return s;
    }
    QByteArray bytes()
    {
        const quint32 n = number<quint32>();
        if (!ok() || n == Output::NullLength)
            return QByteArray();
        const char* p = take(n);
        // A deep copy, so the result stays valid after the blob is gone.
        return p ? QByteArray(p, n) : QByteArray();
    }
    // As QDataStream reads a URL.
    QUrl url()
    {
        const QByteArray encoded = bytes();
        // The encoded form of a URL is plain ASCII, with everything else percent-encoded, so
        // Latin-1 loses nothing.
        return encoded.isEmpty() ? QUrl() : QUrl(QString::fromLatin1(encoded));
    }
    // The same URL, parsed only when read.
    QtCompactUrl compactUrl() { return QtCompactUrl::fromTolerantText(QString::fromLatin1(bytes())); }
    QUuid uuid()
    {
        const char* p = take(16);
        return p ? QUuid::fromRfc4122(QByteArrayView(p, 16)) : QUuid();
    }
    QDateTime dateTime()
    {
        // The pointer stays usable after the reads below, since it points into the blob and
        // reading only moves m_at on.
        const char* p = take(1);
        // A missing byte and NoTime both give an invalid time, but only the missing byte leaves
        // ok() false.
        if (!p || *p == Output::NoTime)
            return QDateTime();
        const qint64 msecs = i64();
        switch (*p) {
        case Qt::LocalTime:
            return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
        case Qt::UTC:
            return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        case Qt::OffsetFromUTC:
            return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, i32());
        case Qt::TimeZone: {
            // The zone travels by id. One that this system doesn't know counts as malformed and
            // fails the record, instead of giving a time in some other zone.
            const QTimeZone zone(bytes());
            if (ok() && zone.isValid())
                return QDateTime::fromMSecsSinceEpoch(msecs, zone);
            break;
        }
        default:
            break;
        }
        // Reached by an unknown kind byte and by a zone that can't be used.
        m_failed = true;
        return QDateTime();
    }
    QVariantHash hash()
    {
        QVariantHash hash;
        readVariants([&](CheckedVariantStreamReader& reader) { return reader.read(&hash); });
        // A failed read may have filled part of the hash, so it is dropped here.
        return ok() ? hash : QVariantHash();
    }
    QVariantMap map()
    {
        QVariant value;
        readVariants([&](CheckedVariantStreamReader& reader) {
            // A well-formed QVariant of another type is refused too. For a zero length this isn't
            // called at all, and the invalid value becomes an empty map below.
            return reader.read(&value) && value.metaType().id() == QMetaType::QVariantMap;
        });
        return ok() ? value.toMap() : QVariantMap();
    }

private:
    // The one place that moves m_at, so each bounds check is made here. It compares n with the
    // bytes left before moving, so m_at never passes m_end. On failure it stays where it is, and
    // every later call fails as well, even for zero bytes.
    const char* take(qint64 n)
    {
        if (m_failed || m_end - m_at < n) {
            m_failed = true;
            return nullptr;
        }
        const char* p = m_at;
        m_at += n;
        return p;
    }
    // The QDataStream form of a container, checked as a peer's message is.
    template <typename Read>
    void readVariants(Read read)
    {
        // Takes the byte length first and gives the stream just that many bytes, so a broken
        // container can't read on into the fields behind it. The outcome is passed on through ok()
        // only.
        const quint32 n = number<quint32>();
        if (!ok() || n == 0)
            return;
        const char* p = take(n);
        if (!p)
            return;
        QBuffer buffer;
        // Wraps the bytes without copying them. This holds because the buffer is read-only and
        // ends with this function, while the blob lives on.
        buffer.setData(QByteArray::fromRawData(p, n));
        buffer.open(QIODevice::ReadOnly);
        CheckedVariantStreamReader reader(buffer, StreamVersion);
        // The container must use up its whole length; bytes left over mean that the length and the
        // content disagree.
        if (!read(reader) || !buffer.atEnd())
            m_failed = true;
    }

    const char* m_at;
    const char* m_end;
    bool m_failed = false;
};

// The least a counted element takes: a number, or a string's length.
constexpr qint64 MinItemBytes = 4;
// An id and at least one number of its fields.
constexpr qint64 MinRecordBytes = 8 + MinItemBytes;

// An error of code 0 takes four bytes, and any texts it has are not kept. readError() must stop at
// the same point, or it would take the next fields for texts.
void writeError(Output& out, const AbstractError& error)
{
    out.i32(error.code);
    // As the key/value form: an error of code 0 carries nothing more.
    if (error.code != 0) {
        out.text(QString::fromStdString(error.category));
        out.text(QString::fromStdString(error.source));
        out.text(QString::fromStdString(error.description));
    }
}

AbstractError readError(Input& in)
{
    AbstractError error;
    error.code = in.i32();
    // Also taken when the code itself couldn't be read, as i32() gives 0 then.
    if (error.code == 0)
        return error;
    error.category = in.text().toStdString();
    error.source = in.text().toStdString();
    error.description = in.text().toStdString();
    return error;
}

void writeSource(Output& out, const AbstractDownloadSourceInfo& s)
{
    out.url(s.url);
    out.text(s.referer);
    // Cookies go as one raw byte string, which readSource() hands to
    // QNetworkCookie::parseCookies().
    out.bytes(s.rarelySet->cookies.isEmpty() ? QByteArray() : AbstractDownloadSourceInfo::cookiesToRawForm(s.rarelySet->cookies));
    out.bytes(s.rarelySet->postData);
    out.url(s.webPageUrl);
    out.variants(s.rarelySet->customData);
    out.i32(s.flags);
}

AbstractDownloadSourceInfo readSource(Input& in)
{
    AbstractDownloadSourceInfo s;
    s.url = in.compactUrl();
    s.referer = in.text();
    // Built aside and set whole: a source with none of them takes no block.
    AbstractDownloadSourceRarelySetInfo rare;
    const QByteArray cookies = in.bytes();
    if (!cookies.isEmpty())
        rare.cookies = QNetworkCookie::parseCookies(cookies);
    rare.postData = in.bytes();
    s.webPageUrl = in.compactUrl();
    rare.customData = in.hash();
    s.rarelySet = rare;
    s.flags = in.i32();
    return s;
}

// Shares its field order with readFile(). The details come in the middle of the file's own fields:
// the origin type stands before the details' type, and the path after their language.
void writeFile(Output& out, const AbstractDownloadFileInfo& f)
{
    const AbstractFileDetails& d = f.details;
    out.i32(f.originType);
    out.i32(d.type);
    out.text(d.contentType);
    out.text(d.format);
    out.i32(d.width);
    out.i32(d.height);
    out.i32(d.bitrate);
    out.i32(d.fps);
    out.i32(d.duration);
    out.text(d.language);
    out.text(f.path);
    out.i64(f.size);
    out.i32(f.priority);
    out.count(f.sections.size());
    for (const auto& s : f.sections) {
        out.i64(s.offset);
        out.i64(s.size);
        out.i64(s.done);
    }
    out.i64(f.writeOffset);
    out.text(f.tmpPath);
    out.i32(f.flags);
    // The flag tells readFile() whether eight more bytes follow. Only the moment in time is kept,
    // not its zone or offset, so the file's time reads back as local time.
    out.flag(f.lastModified.isValid());
    // Milliseconds, as the key/value form keeps it.
    if (f.lastModified.isValid())
        out.i64(f.lastModified.toMSecsSinceEpoch());
}

AbstractDownloadFileInfo readFile(Input& in)
{
    AbstractDownloadFileInfo f = fileInfoOfEmptyForm();
    // Read aside and set whole: details that stay empty take no block.
    AbstractFileDetails d = f.details;
    f.originType = in.i32();
    d.type = in.i32();
    d.contentType = in.text();
    d.format = in.text();
    d.width = in.i32();
    d.height = in.i32();
    d.bitrate = in.i32();
    d.fps = in.i32();
    d.duration = in.i32();
    d.language = in.text();
    f.path = in.text();
    f.size = in.i64();
    f.priority = in.i32();
    // Each section is three 64-bit numbers, 24 bytes, so the reserve below can't ask for more
    // sections than the bytes left could hold.
    const quint32 sections = in.count(3 * 8);
    f.details = d;
    f.sections.reserve(sections);
    for (quint32 i = 0; i < sections; ++i) {
        AbstractDownloadFileSection s;
        s.offset = in.i64();
        s.size = in.i64();
        s.done = in.i64();
        f.sections.append(s);
    }
    f.writeOffset = in.i64();
    f.tmpPath = in.text();
    f.flags = in.i32();
    if (in.flag())
        f.lastModified = QDateTime::fromMSecsSinceEpoch(in.i64());
    return f;
}

void writeSubtitle(Output& out, const AbstractDownloadSubtitleInfo& s)
{
    out.text(s.languageCode);
    out.text(s.languageName);
    out.url(s.url);
    out.text(s.ext);
    out.i32(s.protocol);
}

AbstractDownloadSubtitleInfo readSubtitle(Input& in)
{
    AbstractDownloadSubtitleInfo s;
    s.languageCode = in.text();
    s.languageName = in.text();
    s.url = in.url();
    s.ext = in.text();
    s.protocol = in.i32();
    return s;
}

void writeLockOperation(Output& out, const AbstractDownloadLockOperationInfo& op)
{
    out.flag(op.running);
    out.i64(op.currentProgress);
    out.i64(op.totalProgress);
    // Takes 4 bytes or more depending on the code, so the time behind it has no fixed position and
    // can be found only by reading the error first.
    writeError(out, op.error);
    out.dateTime(op.errorTime);
}

AbstractDownloadLockOperationInfo readLockOperation(Input& in)
{
    AbstractDownloadLockOperationInfo op;
    op.running = in.flag();
    op.currentProgress = in.i64();
    op.totalProgress = in.i64();
    op.error = readError(in);
    op.errorTime = in.dateTime();
    return op;
}

// The counterpart of write() for persistent records, without the id, which readAll() has already
// taken. It doesn't stop at a failure: the remaining fields come out empty, counts come out as 0,
// and readAll() throws the result away.
AbstractDownloadPersistentInfo readPersistent(Input& in)
{
    AbstractDownloadPersistentInfo info;
    AbstractDownloadRarelySetInfo rare;
    // Four bytes is the least a name can take, as even a null one has its length.
    const quint32 originators = in.count(MinItemBytes);
    rare.originatorsNamesChain.reserve(originators);
    for (quint32 i = 0; i < originators; ++i)
        rare.originatorsNamesChain.append(in.text());
    info.uuid = in.uuid();
    rare.guid.guidType = in.i32();
    rare.guid.type = in.i32();
    rare.guid.guid = in.text();
    info.moduleUid = in.text();
    info.createdBy = in.i32();
    info.flags = in.u64();
    info.parentDownloadId = in.i64();
    // Ids have a fixed width, so eight bytes each is the exact need here and not just a lower
    // bound.
    const quint32 children = in.count(8);
    rare.childrenDownloadsIds.reserve(children);
    for (quint32 i = 0; i < children; ++i)
        rare.childrenDownloadsIds.append(in.i64());
    // Read aside and set whole: a description that stays empty takes no block.
    AbstractDownloadDescription desc;
    desc.title = in.text();
    const quint32 types = in.count(4);
    desc.filesTypes.reserve(types);
    for (quint32 i = 0; i < types; ++i)
        desc.filesTypes.append(in.i32());
    desc.previewImageUrl = in.url();
    desc.mediaDurationHr = in.text();
    desc.ageHr = in.text();
    info.desc = desc;
    info.source = readSource(in);
    // The type decides what follows: bytes for DdtMemory, text for DdtFolder, nothing for other
    // types. It must be read before either, and write() makes the same choice.
    info.destination.type = in.i32();
    if (info.destination.type == DdtMemory)
        info.destination.data = in.bytes();
    else if (info.destination.type == DdtFolder)
        info.destination.path = in.text();
    // MinItemBytes is a loose floor here, since a source takes far more than four bytes. A count
    // that passes but is still too high runs out of bytes in take().
    const quint32 mirrors = in.count(MinItemBytes);
    for (quint32 i = 0; i < mirrors; ++i)
        rare.mirrors.append({readSource(in)});
    info.title = in.text();
    info.creationTime = in.dateTime();
    info.finishedTime = in.dateTime();
    info.resumeData = in.hash();
    info.lastError = readError(in);
    info.lastErrorTime = in.dateTime();
    info.resumeSupport = in.i32();
    const quint32 files = in.count(MinItemBytes);
    info.files.reserve(files);
    for (quint32 i = 0; i < files; ++i)
        info.files.append(readFile(in));
    info.allFilesType = in.i32();
    info.tbu2c = in.i64();
    info.priority = in.i32();
    info.supportedOptions = in.u64();
    rare.userAgent = in.text();
    info.webBrowser = in.i32();
    rare.preferredFileTitle = in.text();
    rare.preferredFileExt = in.text();
    const quint32 subtitles = in.count(MinItemBytes);
    for (quint32 i = 0; i < subtitles; ++i)
        rare.subtitles.append(readSubtitle(in));
    info.launchableFileIndex = in.i32();
    info.existingFileReaction = in.i32();
    info.order = in.i64();
    info.rarelySet = rare;
    return info;
}

// The counterpart of write() for run-time records; as in readPersistent(), the id is already taken
// and a failure is left for readAll() to find.
AbstractDownloadRunTimeInfo readRunTime(Input& in)
{
    AbstractDownloadRunTimeInfo info;
    // Built aside and set whole: an idle download's takes no block.
    AbstractDownloadLiveState live;
    live.downloadSpeed = in.i64();
    live.uploadSpeed = in.i64();
    live.payloadDownloadSpeed = in.i64();
    live.payloadUploadSpeed = in.i64();
    live.running = in.flag();
    live.stopping = in.flag();
    live.tasks = in.u64();
    // A task's key and its two progress numbers, eight bytes each.
    const quint32 tasks = in.count(3 * 8);
    for (quint32 i = 0; i < tasks; ++i) {
        // Key and first number are read into variables of their own because C++ leaves the order
        // of function arguments open. The last read can stay inside the braces, as it is the only
        // one left in the call.
        const auto task = AbstractDownloadTask(in.u64());
        const qint64 current = in.i64();
        live.tasksProgress.insert(task, {current, in.i64()});
    }
    // At least twelve bytes each: the length of the host, the port and the count.
    const quint32 connections = in.count(3 * 4);
    for (quint32 i = 0; i < connections; ++i) {
        // Host and port are read as separate statements for the same reason as above: as arguments
        // of one call they could be taken in the wrong order.
        const QString host = in.text();
        const qint32 port = in.i32();
        live.connections.insert(QtHostAndPort(host, port), QtConnectionsMapEntry(in.i32()));
    }
    live.details = in.map();
    info.live = live;
    info.flags = in.u64();
    info.lockReason = in.text();
    info.lockOperation = readLockOperation(in);
    // Written as unsigned and cast back, which keeps all 64 bits, so a negative value survives as
    // well.
    info.allFilesTypes = qint64(in.u64());
    info.forbidAutoRetryCount = in.i32();
    info.storageId = in.i32();
    return info;
}

template <typename Info>
bool readAll(const QByteArray& blob, QList<std::pair<qint64, Info>>* records, QString* why,
             Info (*readRecord)(Input&))
{
    // Emptied first, so the caller's list holds either the whole batch or nothing, whatever was in
    // it before.
    records->clear();
    Input in(blob);
    // A record takes at least 12 bytes, its id and one number. A blob of 100 bytes has 96 left
    // after the count and so passes at most 8 records; a count of 9 would need 108 and is refused
    // before anything is reserved.
    const quint32 count = in.count(MinRecordBytes);
    // Fails in two ways, told apart by size: too few bytes for the count itself, or a count that
    // is too high. In the second case the first four bytes do exist, so the message can read the
    // count from them again.
    if (!in.ok()) {
        *why = blob.size() < HeaderBytes ? QStringLiteral("its records are cut short before their count")
                                         : QStringLiteral("its count of %1 records is more than its %2 bytes hold")
                                               .arg(qFromBigEndian<quint32>(blob.constData()))
                                               .arg(blob.size());
        return false;
    }
    records->reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 id = in.i64();
        Info info = readRecord(in);
        // One check covers all the fields of the record, since a failure anywhere inside it
        // sticks. The records read before it are dropped too.
        if (!in.ok()) {
            *why = QStringLiteral("record %1 of %2 is cut short or malformed").arg(i).arg(count);
            records->clear();
            return false;
        }
        records->append({id, std::move(info)});
    }
    // Catches a count that is too low, or a writer that put more fields than the reader takes.
    if (!in.atEnd()) {
        *why = QStringLiteral("bytes follow the last of its %1 records").arg(count);
        records->clear();
        return false;
    }
    return true;
}

} // namespace

QByteArray begin()
{
    // The zeros are a valid count, so a batch to which nothing is added reads back as an empty
    // list.
    return QByteArray(HeaderBytes, '\0');
}

// Overwrites the first four bytes, so the blob must come from begin(). A count of 258 is stored as
// 0, 0, 1, 2. It has to equal the number of write() calls, as readAll() refuses a batch with too
// many or too few records.
void setCount(QByteArray& blob, quint32 count)
{
    qToBigEndian<quint32>(count, blob.data());
}

// Only appends, so records can follow one another in the same blob. The order below is that of
// readPersistent(); a field added, moved or widened here must change there in the same place.
void write(QByteArray& blob, qint64 id, const AbstractDownloadPersistentInfo& info)
{
    Output out(blob);
    out.i64(id);
    out.count(info.rarelySet->originatorsNamesChain.size());
    for (const QString& name : info.rarelySet->originatorsNamesChain)
        out.text(name);
    out.uuid(info.uuid);
    // As the key/value form: a guid without its text is no guid.
    const AbstractDownloadGuid guid = info.rarelySet->guid.guid.isEmpty() ? AbstractDownloadGuid() : info.rarelySet->guid;
    out.i32(guid.guidType);
    out.i32(guid.type);
    out.text(guid.guid);
    out.text(info.moduleUid);
    out.i32(info.createdBy);
    out.u64(info.flags);
    out.i64(info.parentDownloadId);
    out.count(info.rarelySet->childrenDownloadsIds.size());
    for (qint64 child : info.rarelySet->childrenDownloadsIds)
        out.i64(child);
    out.text(info.desc->title);
    out.count(info.desc->filesTypes.size());
    for (int type : info.desc->filesTypes)
        out.i32(type);
    out.url(info.desc->previewImageUrl);
    out.text(info.desc->mediaDurationHr);
    out.text(info.desc->ageHr);
    writeSource(out, info.source);
    // The data or path goes out only for the type that uses it; for other types neither is kept.
    out.i32(info.destination.type);
    if (info.destination.type == DdtMemory)
        out.bytes(info.destination.data);
    else if (info.destination.type == DdtFolder)
        out.text(info.destination.path);
    out.count(info.rarelySet->mirrors.size());
    for (const auto& mirror : info.rarelySet->mirrors)
        writeSource(out, mirror.source);
    out.text(info.title);
    out.dateTime(info.creationTime);
    out.dateTime(info.finishedTime);
    out.variants(info.resumeData);
    writeError(out, info.lastError);
    out.dateTime(info.lastErrorTime);
    out.i32(info.resumeSupport);
    out.count(info.files.size());
    for (const auto& file : info.files)
        writeFile(out, file);
    out.i32(info.allFilesType);
    out.i64(info.tbu2c);
    out.i32(info.priority);
    out.u64(info.supportedOptions);
    out.text(info.rarelySet->userAgent);
    out.i32(info.webBrowser);
    out.text(info.rarelySet->preferredFileTitle);
    out.text(info.rarelySet->preferredFileExt);
    out.count(info.rarelySet->subtitles.size());
    for (const auto& subtitle : info.rarelySet->subtitles)
        writeSubtitle(out, subtitle);
    out.i32(info.launchableFileIndex);
    out.i32(info.existingFileReaction);
    out.i64(info.order);
}

// The run-time counterpart, in the order of readRunTime(). The blob doesn't say which type of
// record it holds, so the two must not be mixed in one batch.
void write(QByteArray& blob, qint64 id, const AbstractDownloadRunTimeInfo& info)
{
    Output out(blob);
    const AbstractDownloadLiveState& live = info.live;
    out.i64(id);
    out.i64(live.downloadSpeed);
    out.i64(live.uploadSpeed);
    out.i64(live.payloadDownloadSpeed);
    out.i64(live.payloadUploadSpeed);
    out.flag(live.running);
    out.flag(live.stopping);
    out.u64(live.tasks);
    out.count(live.tasksProgress.size());
    // The entries go out in the container's own order, which has no meaning to the reader: it
    // inserts them by key.
    for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it) {
        out.u64(quint64(it.key()));
        out.i64(it->first);
        out.i64(it->second);
    }
    out.count(live.connections.size());
    for (auto it = live.connections.cbegin(); it != live.connections.cend(); ++it) {
        out.text(it.key().host);
        out.i32(it.key().port);
        out.i32(it->count);
    }
    out.variants(live.details);
    out.u64(info.flags);
    out.text(info.lockReason);
    writeLockOperation(out, info.lockOperation);
    out.u64(quint64(info.allFilesTypes));
    out.i32(info.forbidAutoRetryCount);
    out.i32(info.storageId);
}

bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadPersistentInfo>>* records, QString* why)
{
    // The type of the list picks the reader. Nothing in the bytes can confirm the choice, so the
    // caller has to know what the batch holds.
    return readAll(blob, records, why, &readPersistent);
}

bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadRunTimeInfo>>* records, QString* why)
{
    return readAll(blob, records, why, &readRunTime);
}

} // namespace CompactDownloadRecords
