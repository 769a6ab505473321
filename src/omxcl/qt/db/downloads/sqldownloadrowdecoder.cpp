/*
 * Turns one copied table row into a download record, or says why it could not. Only a bad id,
 * parent id or children list rejects the row; other columns fall back to a default or an empty
 * value. Blobs of descriptions and files go first to a direct reader and, if that refuses them,
 * through the general variant form. Texts that tend to repeat between rows are shared through a
 * pool that lives as long as the decoder, which makes read() depend on state and unfit for
 * concurrent calls.
 */
#include "qt/db/downloads/sqldownloadrowdecoder.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

#include <QAnyStringView>
#include <QNetworkCookie>
#include <QUrl>
#include <limits>

namespace {

using Outcome = AbstractDownloadsSqlRowReader::Outcome;
using LoadedRow = AbstractDownloadsSqlRowReader::LoadedRow;
namespace C = DownloadsSqlColumns;

// Reads ids separated by commas: "4,,9" gives 4 and 9, and an empty text gives no ids and true. On
// "4,x" it returns false with 4 already appended, so the list must not be used then.
bool childrenFromText(const QString& text, QList<qint64>* ids)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 id = p.toLongLong(&ok, 10);
        if (!ok)
            return false;
        ids->append(id);
    }
    return true;
}

} // namespace

SqlDownloadRowDecoder::SqlDownloadRowDecoder(QSharedPointer<const PortablePathsMapper> mapper)
    : m_mapper(std::move(mapper))
{
}

QString SqlDownloadRowDecoder::fromStoredPath(const QString& path) const
{
    return m_mapper ? m_mapper->mapFromPortable(path) : path;
}

// Gives equal texts one shared string. The stored bytes are first compared with the last ones seen
// in the same column, and a match skips decoding, path mapping and the pool. What is remembered is
// the mapped result, so a column must be read with the same storedPath each time.
QString SqlDownloadRowDecoder::sharedText(const SqlRowValues::Row& row, int column, bool storedPath)
{
    QByteArrayView stored;
    LastText& last = m_lastTexts[column];
    const bool isText = row.utf8InPlace(column, &stored) && !stored.isEmpty();
    // An empty remembered text means nothing is remembered yet, which is why empty values do not
    // take this way.
    if (isText && !last.stored.isEmpty() && last.stored == stored)
        return last.shared;
    QByteArray storedCopy = isText ? stored.toByteArray() : QByteArray();
    const QString text = row.text(column);
    QString shared = m_texts.shared(storedPath ? fromStoredPath(text) : text);
    // A value that is not text in place leaves the remembered one standing, since that pair still
    // belongs together.
    if (isText)
        last = {std::move(storedCopy), shared};
    return shared;
}

LoadedRow SqlDownloadRowDecoder::read(const SqlRowValues::Row& row)
{
    qint64 id = 0;
    // Without an id the row cannot be named to the caller, hence an outcome of its own; the later
    // failures return the id with Unread.
    if (!row.checkedInt64(C::Id, &id)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: IdColumn error, skipping record";
        return {0, {}, Outcome::NoId, false};
    }
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    bool rewrite = false;
    // Read aside and set whole: a row whose rarely set columns are all empty takes no block.
    AbstractDownloadRarelySetInfo rare;

    // An empty text would split into one empty name, so it is left out; "a\nb" gives two names.
    const QString originators = row.text(C::OriginatorsNamesChain);
    if (!originators.isEmpty())
        rare.originatorsNamesChain = originators.split(QLatin1Char('\n'));
    const QByteArray uuid = row.bytesInPlace(C::Uuid);
    // Only an empty column asks for a rewrite. A text that does not parse also gets a new uuid,
    // but leaves the rewrite flag alone.
    if (uuid.isEmpty()) {
        info->uuid = QUuid::createUuid();
        rewrite = true;
    } else {
        info->uuid = QUuid::fromString(QLatin1String(uuid));
        if (info->uuid.isNull())
            info->uuid = QUuid::createUuid();
    }
    rare.guid.type = row.int32(C::GuidType);
    if (!row.checkedInt32(C::GuidType2, &rare.guid.guidType))
        rare.guid.guidType = 1;
    rare.guid.guid = row.text(C::Guid);
    info->moduleUid = sharedText(row, C::ModuleUid);
    info->createdBy = row.int32(C::CreatedBy);
    qint64 flags = 0;
    // The column is signed while the flags are unsigned: -1 becomes 64 set bits in the cast below.
    // The smallest signed value is treated as damage, just like one that does not convert.
    if (!row.checkedInt64(C::Flags, &flags) || flags == std::numeric_limits<qint64>::min()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: damaged Flags value, setting to 0";
        flags = 0;
    }
    info->flags = quint64(flags);

    // Links between downloads are not guessed: a parent or children value that cannot be read
    // gives up the row rather than loading it with wrong relations.
    if (!row.checkedInt64(C::ParentDownloadId, &info->parentDownloadId)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ParentDownloadIdColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }
    if (!childrenFromText(row.text(C::ChildrenDownloadsIds), &rare.childrenDownloadsIds)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ChildrenDownloadsIdsColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }

    const QByteArray desc = row.bytesInPlace(C::Desc);
    if (!desc.isEmpty()) {
        AbstractDownloadDescription read;
        // The result of the fallback replaces the whole description, so nothing a refused direct
        // read left behind survives.
        if (!SqlStreamRecordFormsReader::readDescription(desc, &read))
            read = descriptionFromVariantHash(SqlStreamBlobValues::toHash(desc));
        info->desc = read;
    }
    AbstractDownloadSourceInfo& s = info->source;
    s.url = QtCompactUrl::fromTolerantText(row.text(C::Url));
    s.referer = row.text(C::Referrer);
    // Built aside and set whole: a row with none of them takes no block.
    AbstractDownloadSourceRarelySetInfo sourceRare;
    const QByteArray cookies = row.bytesInPlace(C::Cookies);
    // Most rows have none, and parsing nothing still cost a list and a pass.
    if (!cookies.isEmpty())
        sourceRare.cookies = QNetworkCookie::parseCookies(cookies);
    sourceRare.postData = row.bytes(C::PostData);
    s.webPageUrl = QtCompactUrl::fromTolerantText(row.text(C::WebPageUrl));
    sourceRare.customData = SqlStreamBlobValues::toHash(row.bytes(C::CustomData));
    s.rarelySet = sourceRare;
    // The cast keeps the 32 bits: 4294967295 becomes -1.
    s.flags = int(row.uint32(C::SourceFlags));
    info->destination.type = row.int32(C::DestinationType);
    // Mapped from its portable form before pooling, so rows with the same folder share the final
    // path.
    info->destination.path = sharedText(row, C::DestinationPath, true);
    const QByteArray mirrors = row.bytesInPlace(C::Mirrors);
    // A stored list without entries is recognised by its bytes, which saves the decoding into
    // variants.
    if (!mirrors.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(mirrors))
        rare.mirrors = mirrorsFromVariant(SqlStreamBlobValues::toVariant(mirrors));
    info->creationTime = storedTime(row.int64(C::CreationTime));
    const qint64 finished = row.int64(C::FinishedTime);
    // 0 stands for not finished and must not be turned into a date; the error time below is
    // treated alike.
    if (finished != 0)
        info->finishedTime = storedTime(finished);
    info->resumeData = SqlStreamBlobValues::toHash(row.bytes(C::ResumeData));
    info->lastError = errorFromVariantHash(SqlStreamBlobValues::toHash(row.bytes(C::LastResult)));
    qint64 errorTime = 0;
    if (row.checkedInt64(C::LastResultTime, &errorTime) && errorTime != 0)
        info->lastErrorTime = storedTime(errorTime);
    info->resumeSupport = row.int32(C::ResumeSupport);
    const QByteArray files = row.bytesInPlace(C::Files);
    // As with the description, a refused direct read is replaced by the full list from the general
    // form.
    if (!files.isEmpty() && !SqlStreamRecordFormsReader::readFiles(files, &info->files))
        info->files = filesFromVariantHashList(SqlStreamBlobValues::toHashList(files));
    // A title that is its file's name shares the file's text; compared as
    // stored, it is not decoded first.
    const QString* path = info->files.size() == 1 ? &info->files.first().path : nullptr;
    QByteArrayView stored;
    // Bytes that are not valid UTF-8 are kept out, because decoding would alter them and the title
    // must equal what row.text() gives. The pointer leads into info->files, so that list must not
    // change before the title is set.
    const bool titleIsPath = path && row.utf8InPlace(C::Title, &stored) && !stored.isEmpty()
                             && QUtf8StringView(stored).isValidUtf8()
                             && QAnyStringView(QUtf8StringView(stored)) == QAnyStringView(*path);
    info->title = titleIsPath ? *path : row.text(C::Title);
    // Reached when the stored bytes could not be compared but the decoded title is equal; the
    // assignment swaps its own buffer for the path's.
    if (!titleIsPath && path && *path == info->title)
        info->title = *path;
    info->allFilesType = row.int32(C::AllFilesType);
    row.checkedInt32(C::Priority, &info->priority);
    info->tbu2c = row.int64(C::Tbu2c);
    qint64 optionBits = 0;
    // Option bits are read as signed 64-bit first, so -1 means that all 64 are set. What that read
    // refuses goes through toULongLong(), which gives 0 if it cannot convert it either.
    info->supportedOptions = row.checkedInt64(C::SupportedOptions, &optionBits)
                                 ? quint64(optionBits)
                                 : row.value(C::SupportedOptions).toULongLong();
    rare.userAgent = sharedText(row, C::UserAgent);
    row.checkedInt32(C::WebBrowser, &info->webBrowser);
    rare.preferredFileTitle = row.text(C::PreferredFileTitle);
    rare.preferredFileExt = sharedText(row, C::PreferredFileExt);
    const QByteArray subtitles = row.bytesInPlace(C::Subtitles);
    if (!subtitles.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(subtitles))
        rare.subtitles = subtitlesFromVariant(SqlStreamBlobValues::toVariant(subtitles));
    // -1 is set by hand because 0 would be a valid index, that of the first file.
    if (!row.checkedInt32(C::LaunchableFileIndex, &info->launchableFileIndex))
        info->launchableFileIndex = -1;
    info->existingFileReaction = row.int32(C::ExistingFileReaction);
    // Without a stored order the id takes its place, so download 42 gets order 42.
    if (!row.checkedInt64(C::DownloadOrder, &info->order))
        info->order = id;

    // Assigned once, after the last rare column has been read; a value put into rare below this
    // line would be lost.
    info->rarelySet = rare;
    return {id, info, Outcome::Read, rewrite};
}

