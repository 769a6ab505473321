/*
 * Packs download records into one byte string and reads them back. A writer takes the blob from
 * begin, streams records after its header with write, and stores their number with setCount; read
 * then takes the count, parses that many records and accepts the blob only if it ends exactly
 * there. The stream holds no field names or tags, so each write function and its reader must list
 * the same fields in the same order and widths. Readers do not report errors one by one: Input
 * remembers the first failure, and readAll checks it after each record.
 */
#include "mirrorcompactrecords.h"

#include "data/qt/checkedvariantstreamreader.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

#include <QBuffer>
#include <QNetworkCookie>
#include <QtEndian>

namespace MirrorCompactRecords {
namespace {

// Reads the byte string trusting none of its counts: each is checked against
// the bytes left before anything is made for it. After a failure every read
// gives an empty value and ok() stays false.
class Input
{
public:
    // The buffer is declared before the stream and the variant reader because both are built on
    // it. The data is set before opening, as QBuffer does not accept new data while open. The
    // version has to equal the writer's, since Qt encodes types such as QDateTime differently
    // between versions.
    explicit Input(const QByteArray& blob) : m_stream(&m_buffer), m_variants(m_buffer, StreamVersion)
    {
        m_buffer.setData(blob);
        m_buffer.open(QIODevice::ReadOnly);
        m_stream.setVersion(StreamVersion);
    }

    // Joins two kinds of failure: the stream's own status, which QDataStream keeps until it is
    // reset, and m_failed for what the stream cannot notice, such as an oversized count.
    bool ok() const { return !m_failed && m_stream.status() == QDataStream::Ok; }
    bool atEnd() const { return m_buffer.atEnd(); }

    template <typename T>
    T get()
    {
        T value{};
        if (ok())
            m_stream >> value;
        // The state is tested again after reading, so that a value cut off midway is replaced by
        // an empty one.
        return ok() ? value : T{};
    }
    qint32 i32() { return get<qint32>(); }
    qint64 i64() { return get<qint64>(); }
    quint64 u64() { return get<quint64>(); }
    bool flag() { return get<bool>(); }
    QString text() { return get<QString>(); }

    // Reads the length of a list and tests it against the least space its items can take. With 100
    // bytes left and 24 bytes an item, 4 items pass (96) and 5 fail (120). A failure gives 0, so
    // the caller's reserve and loop do nothing. The product is taken in 64 bits, where a 32-bit
    // count times these small sizes cannot overflow.
    quint32 count(qint64 minItemBytes)
    {
        const quint32 n = get<quint32>();
        if (ok() && qint64(n) * minItemBytes > m_buffer.bytesAvailable())
            m_failed = true;
        return ok() ? n : 0;
    }

    QStringList strings()
    {
        QStringList list;
        if (ok() && !m_variants.read(&list))
            m_failed = true;
        return list;
    }
    QVariantHash hash()
    {
        QVariantHash hash;
        if (ok() && !m_variants.read(&hash))
            m_failed = true;
        return ok() ? hash : QVariantHash();
    }
    QVariantMap map()
    {
        QVariant value;
        if (ok() && !m_variants.read(&value))
            m_failed = true;
        // The writer sends the map wrapped in a QVariant, so its type arrives with it. An invalid
        // variant counts as an empty map; another type fails the whole blob.
        if (value.isValid() && value.metaType().id() != QMetaType::QVariantMap)
            m_failed = true;
        return ok() ? value.toMap() : QVariantMap();
    }

private:
    QBuffer m_buffer;
    QDataStream m_stream;
    CheckedVariantStreamReader m_variants;
    bool m_failed = false;
};

// The least a counted element takes: a number, or a string's length.
constexpr qint64 MinItemBytes = 4;
// An id and at least one number of its fields.
constexpr qint64 MinRecordBytes = 8 + MinItemBytes;

void writeError(QDataStream& out, const AbstractError& error)
{
    out << qint32(error.code);
    // As the key/value form: an error of code 0 carries nothing more.
    if (error.code != 0)
        out << QString::fromStdString(error.category) << QString::fromStdString(error.source)
            << QString::fromStdString(error.description);
}

// A code of 0 ends the error after four bytes, matching writeError. A failed input also gives 0,
// so the texts are then not attempted.
AbstractError readError(Input& in)
{
    AbstractError error;
    error.code = in.i32();
    if (error.code == 0)
        return error;
    error.category = in.text().toStdString();
    error.source = in.text().toStdString();
    error.description = in.text().toStdString();
    return error;
}

void writeSource(QDataStream& out, const AbstractDownloadSourceInfo& s)
{
    // Cookies travel as one raw byte string and are parsed again in readSource, so the stream
    // needs no count for them.
    out << s.url << s.referer << AbstractDownloadSourceInfo::cookiesToRawForm(s.cookies) << s.postData
        << s.webPageUrl << s.customData << qint32(s.flags);
}

AbstractDownloadSourceInfo readSource(Input& in)
{
    AbstractDownloadSourceInfo s;
    s.url = in.get<QUrl>();
    s.referer = in.text();
    const QByteArray cookies = in.get<QByteArray>();
    if (!cookies.isEmpty())
        s.cookies = QNetworkCookie::parseCookies(cookies);
    s.postData = in.get<QByteArray>();
    s.webPageUrl = in.get<QUrl>();
    s.customData = in.hash();
    s.flags = in.i32();
    return s;
}

void writeFile(QDataStream& out, const AbstractDownloadFileInfo& f)
{
    const AbstractFileDetails& d = f.details;
    // The casts fix the width of each number on the wire whatever the member's type is; readFile
    // depends on those widths.
    out << qint32(f.originType) << qint32(d.type) << d.contentType << d.format << qint32(d.width)
        << qint32(d.height) << qint32(d.bitrate) << qint32(d.fps) << qint32(d.duration) << d.language << f.path
        << qint64(f.size) << qint32(f.priority) << quint32(f.sections.size());
    for (const auto& s : f.sections)
        out << qint64(s.offset) << qint64(s.size) << qint64(s.done);
    // The validity flag tells the reader whether a time follows. Without it the next eight bytes
    // would be taken for a time, and everything after them would be shifted.
    out << qint64(f.writeOffset) << f.tmpPath << qint32(f.flags) << f.lastModified.isValid();
    // Milliseconds, as the key/value form keeps it.
    if (f.lastModified.isValid())
        out << qint64(f.lastModified.toMSecsSinceEpoch());
}

AbstractDownloadFileInfo readFile(Input& in)
{
    // A field that the stream leaves out, such as lastModified when its flag is false, keeps the
    // value it has in this starting form.
    AbstractDownloadFileInfo f = fileInfoOfEmptyForm();
    AbstractFileDetails& d = f.details;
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
    // A section is three 64-bit numbers, 24 bytes, so 5 sections need at least 120 bytes left in
    // the blob.
    const quint32 sections = in.count(3 * 8);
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
    // Only the moment survives: QDateTime gives it back in local time, whatever time zone the
    // written value had.
    if (in.flag())
        f.lastModified = QDateTime::fromMSecsSinceEpoch(in.i64());
    return f;
}

void writeSubtitle(QDataStream& out, const AbstractDownloadSubtitleInfo& s)
{
    out << s.languageCode << s.languageName << s.url << s.ext << qint32(s.protocol);
}

AbstractDownloadSubtitleInfo readSubtitle(Input& in)
{
    AbstractDownloadSubtitleInfo s;
    s.languageCode = in.text();
    s.languageName = in.text();
    s.url = in.get<QUrl>();
    s.ext = in.text();
    s.protocol = in.i32();
    return s;
}

void writeLockOperation(QDataStream& out, const AbstractDownloadLockOperationInfo& op)
{
    out << op.running << qint64(op.currentProgress) << qint64(op.totalProgress);
    writeError(out, op.error);
    // Written as a full QDateTime and not as milliseconds, so it needs no validity flag of its
    // own.
    out << op.errorTime;
}

AbstractDownloadLockOperationInfo readLockOperation(Input& in)
{
    AbstractDownloadLockOperationInfo op;
    op.running = in.flag();
    op.currentProgress = in.i64();
    op.totalProgress = in.i64();
    op.error = readError(in);
    op.errorTime = in.get<QDateTime>();
    return op;
}

// The counterpart of the write overload for persistent records. It runs to the end even after a
// failure, filling the rest with empty values, so the result means nothing until the caller has
// checked ok().
AbstractDownloadPersistentInfo readPersistent(Input& in)
{
    AbstractDownloadPersistentInfo info;
    info.originatorsNamesChain = in.strings();
    info.uuid = in.get<QUuid>();
    info.guid.guidType = in.i32();
    info.guid.type = in.i32();
    info.guid.guid = in.text();
    info.moduleUid = in.text();
    info.createdBy = in.i32();
    info.flags = in.u64();
    info.parentDownloadId = in.i64();
    const quint32 children = in.count(8);
    info.childrenDownloadsIds.reserve(children);
    for (quint32 i = 0; i < children; ++i)
        info.childrenDownloadsIds.append(in.i64());
    info.desc.title = in.text();
    const quint32 types = in.count(4);
    info.desc.filesTypes.reserve(types);
    for (quint32 i = 0; i < types; ++i)
        info.desc.filesTypes.append(in.i32());
    info.desc.previewImageUrl = in.get<QUrl>();
    // Whatever form an empty address came in, the record holds a default-built QUrl.
    if (info.desc.previewImageUrl.isEmpty())
        info.desc.previewImageUrl = QUrl();
    info.desc.mediaDurationHr = in.text();
    info.desc.ageHr = in.text();
    info.source = readSource(in);
    // The type decides what follows: bytes for DdtMemory, a path for DdtFolder, nothing for other
    // values. The same branches stand in write, and a new kind with a payload has to be added to
    // both.
    info.destination.type = in.i32();
    if (info.destination.type == DdtMemory)
        info.destination.data = in.get<QByteArray>();
    else if (info.destination.type == DdtFolder)
        info.destination.path = in.text();
    // Only the source of a mirror is written, so a field added to the mirror type would be lost
    // here without an error.
    const quint32 mirrors = in.count(MinItemBytes);
    for (quint32 i = 0; i < mirrors; ++i)
        info.mirrors.append({readSource(in)});
    info.title = in.text();
    info.creationTime = in.get<QDateTime>();
    info.finishedTime = in.get<QDateTime>();
    info.resumeData = in.hash();
    info.lastError = readError(in);
    info.lastErrorTime = in.get<QDateTime>();
    info.resumeSupport = in.i32();
    // Four bytes is a floor far below a file's real size, so this check only bounds the reserve
    // and the loop: 12 bytes left admit 3 files, whose reads then fail on their own.
    const quint32 files = in.count(MinItemBytes);
    info.files.reserve(files);
    for (quint32 i = 0; i < files; ++i)
        info.files.append(readFile(in));
    info.allFilesType = in.i32();
    info.tbu2c = in.i64();
    info.priority = in.i32();
    info.supportedOptions = in.u64();
    info.userAgent = in.text();
    info.webBrowser = in.i32();
    info.preferredFileTitle = in.text();
    info.preferredFileExt = in.text();
    const quint32 subtitles = in.count(MinItemBytes);
    for (quint32 i = 0; i < subtitles; ++i)
        info.subtitles.append(readSubtitle(in));
    info.launchableFileIndex = in.i32();
    info.existingFileReaction = in.i32();
    info.order = in.i64();
    return info;
}

// The counterpart of the write overload for run-time records; the same rule of equal order and
// widths holds.
AbstractDownloadRunTimeInfo readRunTime(Input& in)
{
    AbstractDownloadRunTimeInfo info;
    AbstractDownloadLiveState& live = info.live;
    live.downloadSpeed = in.i64();
    live.uploadSpeed = in.i64();
    live.payloadDownloadSpeed = in.i64();
    live.payloadUploadSpeed = in.i64();
    live.running = in.flag();
    live.stopping = in.flag();
    live.tasks = in.u64();
    const quint32 tasks = in.count(3 * 8);
    for (quint32 i = 0; i < tasks; ++i) {
        const auto task = AbstractDownloadTask(in.u64());
        // Read into a local first, because the order in which a call's arguments are evaluated is
        // not something to build on when each one advances the stream.
        const qint64 current = in.i64();
        live.tasksProgress.insert(task, {current, in.i64()});
    }
    // The least a connection takes is 12 bytes: the length of the host text, the port and the
    // count.
    const quint32 connections = in.count(3 * 4);
    for (quint32 i = 0; i < connections; ++i) {
        // Host and port are taken before the insert call for the same reason as the task's
        // numbers: their order in the stream must not depend on argument evaluation.
        const QString host = in.text();
        const qint32 port = in.i32();
        live.connections.insert(QtHostAndPort(host, port), QtConnectionsMapEntry(in.i32()));
    }
    live.details = in.map();
    info.flags = in.u64();
    info.lockReason = in.text();
    info.lockOperation = readLockOperation(in);
    // Written as quint64 and turned back here, which keeps the bit pattern.
    info.allFilesTypes = qint64(in.u64());
    info.forbidAutoRetryCount = in.i32();
    info.storageId = in.i32();
    return info;
}

// Shared by both read overloads, with the record's reader passed as a function pointer. The result
// is all or nothing: on false the list is empty and why says what was wrong, on true it holds
// every record in stream order.
template <typename Info>
bool readAll(const QByteArray& blob, QList<std::pair<qint64, Info>>* records, QString* why,
             Info (*readRecord)(Input&))
{
    records->clear();
    Input in(blob);
    // A record is counted as at least 12 bytes. A blob of 124 bytes has 120 left after the count,
    // so 10 records pass this test and 11, needing 132, do not.
    const quint32 count = in.count(MinRecordBytes);
    // The length is looked at first because the other message decodes the count from the blob's
    // start, which a shorter blob does not have.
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
        // Tested once per record, which is enough since a failure persists. The index in the
        // message starts at 0.
        if (!in.ok()) {
            *why = QStringLiteral("record %1 of %2 is cut short or malformed").arg(i).arg(count);
            records->clear();
            return false;
        }
        records->append({id, std::move(info)});
    }
    // Leftover bytes mean that the count and the content disagree, so the records already read are
    // dropped as well.
    if (!in.atEnd()) {
        *why = QStringLiteral("bytes follow the last of its %1 records").arg(count);
        records->clear();
        return false;
    }
    return true;
}

} // namespace

// The zero bytes keep room for the count, which is not known until the records are written. If
// setCount is then forgotten, the blob claims 0 records, and readAll refuses it as soon as any
// record follows.
QByteArray begin()
{
    return QByteArray(HeaderBytes, '\0');
}

// Overwrites the start of the blob in place, so the blob must come from begin. Big-endian is
// QDataStream's default order, which Input keeps: 258 is stored as the bytes 0, 0, 1, 2.
void setCount(QByteArray& blob, quint32 count)
{
    qToBigEndian<quint32>(count, blob.data());
}

// Appends one record, id first. The stream belongs to the caller, who has to set it to
// StreamVersion and place it after the header.
void write(QDataStream& out, qint64 id, const AbstractDownloadPersistentInfo& info)
{
    // As the key/value form: a guid without its text is no guid.
    const AbstractDownloadGuid guid = info.guid.guid.isEmpty() ? AbstractDownloadGuid() : info.guid;
    out << qint64(id) << info.originatorsNamesChain << info.uuid << qint32(guid.guidType) << qint32(guid.type)
        << guid.guid << info.moduleUid << qint32(info.createdBy) << quint64(info.flags)
        << qint64(info.parentDownloadId) << quint32(info.childrenDownloadsIds.size());
    for (qint64 child : info.childrenDownloadsIds)
        out << child;
    out << info.desc.title << quint32(info.desc.filesTypes.size());
    for (int type : info.desc.filesTypes)
        out << qint32(type);
    out << info.desc.previewImageUrl << info.desc.mediaDurationHr << info.desc.ageHr;
    writeSource(out, info.source);
    out << qint32(info.destination.type);
    if (info.destination.type == DdtMemory)
        out << info.destination.data;
    else if (info.destination.type == DdtFolder)
        out << info.destination.path;
    // A list goes out as its 32-bit size followed by its items, the layout that Input::count
    // expects.
    out << quint32(info.mirrors.size());
    for (const auto& mirror : info.mirrors)
        writeSource(out, mirror.source);
    out << info.title << info.creationTime << info.finishedTime << info.resumeData;
    writeError(out, info.lastError);
    out << info.lastErrorTime << qint32(info.resumeSupport) << quint32(info.files.size());
    for (const auto& file : info.files)
        writeFile(out, file);
    out << qint32(info.allFilesType) << qint64(info.tbu2c) << qint32(info.priority)
        << quint64(info.supportedOptions) << info.userAgent << qint32(info.webBrowser) << info.preferredFileTitle
        << info.preferredFileExt << quint32(info.subtitles.size());
    for (const auto& subtitle : info.subtitles)
        writeSubtitle(out, subtitle);
    out << qint32(info.launchableFileIndex) << qint32(info.existingFileReaction) << qint64(info.order);
}

void write(QDataStream& out, qint64 id, const AbstractDownloadRunTimeInfo& info)
{
    const AbstractDownloadLiveState& live = info.live;
    out << qint64(id) << qint64(live.downloadSpeed) << qint64(live.uploadSpeed) << qint64(live.payloadDownloadSpeed)
        << qint64(live.payloadUploadSpeed) << live.running << live.stopping << quint64(live.tasks)
        << quint32(live.tasksProgress.size());
    // Each entry is its key and the two numbers of its pair, 24 bytes, the size readRunTime uses
    // to test the count.
    for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it)
        out << quint64(it.key()) << qint64(it->first) << qint64(it->second);
    out << quint32(live.connections.size());
    for (auto it = live.connections.cbegin(); it != live.connections.cend(); ++it)
        out << it.key().host << qint32(it.key().port) << qint32(it->count);
    // Wrapped in a QVariant so that the type goes out too; Input::map reads a variant and could
    // not parse a bare map.
    out << QVariant(live.details) << quint64(info.flags) << info.lockReason;
    writeLockOperation(out, info.lockOperation);
    out << quint64(info.allFilesTypes) << qint32(info.forbidAutoRetryCount) << qint32(info.storageId);
}

// The overloads differ in the record type of the list, which selects the matching reader.
bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadPersistentInfo>>* records, QString* why)
{
    return readAll(blob, records, why, &readPersistent);
}

bool read(const QByteArray& blob, QList<std::pair<qint64, AbstractDownloadRunTimeInfo>>* records, QString* why)
{
    return readAll(blob, records, why, &readRunTime);
}

} // namespace MirrorCompactRecords
