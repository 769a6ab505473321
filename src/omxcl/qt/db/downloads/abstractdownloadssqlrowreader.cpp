#include "qt/db/downloads/abstractdownloadssqlrowreader.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/sqlitestatementrows.h"
#include "qt/db/downloads/sqlrowurls.h"
#include "qt/db/downloads/sqlsharedrowtexts.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/db/downloads/sqlvalueconversion.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

#include <QAnyStringView>
#include <QNetworkCookie>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

using Outcome = AbstractDownloadsSqlRowReader::Outcome;
using LoadedRow = AbstractDownloadsSqlRowReader::LoadedRow;
namespace C = DownloadsSqlColumns;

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

class DownloadRowDecoder
{
public:
    DownloadRowDecoder(const SqliteStatementRows& row, QSharedPointer<const PortablePathsMapper> mapper)
        : m_row(row), m_mapper(std::move(mapper))
    {
    }

    // The query's current row.
    LoadedRow read();

private:
    QString fromStoredPath(const QString& path) const { return m_mapper ? m_mapper->mapFromPortable(path) : path; }
    // The shared text of a column rows repeat; a stored path is mapped first.
    // A value stored as the row before stored it is not decoded again.
    QString sharedText(int column, bool storedPath = false);
    // Kept in UTC, shown in local time: a local time asks the C library for
    // the zone at every construction and comparison, which reads the zone
    // file each time, and one in a named zone costs an allocation.
    static QDateTime storedTime(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

    struct LastText
    {
        QByteArray stored;
        QString shared;
    };

    const SqliteStatementRows& m_row;
    SqlSharedRowTexts m_texts;
    SqlRowUrls m_urls;
    LastText m_lastTexts[C::Count];
    QSharedPointer<const PortablePathsMapper> m_mapper;
};

QString DownloadRowDecoder::sharedText(int column, bool storedPath)
{
    QByteArrayView stored;
    LastText& last = m_lastTexts[column];
    const bool isText = m_row.utf8InPlace(column, &stored) && !stored.isEmpty();
    if (isText && !last.stored.isEmpty() && last.stored == stored)
        return last.shared;
    // Copied before the text is read: a text that is not valid UTF-8 is
    // converted in place, and the bytes above go with it.
    QByteArray storedCopy = isText ? stored.toByteArray() : QByteArray();
    const QString text = m_row.text(column);
    QString shared = m_texts.shared(storedPath ? fromStoredPath(text) : text);
    if (isText)
        last = {std::move(storedCopy), shared};
    return shared;
}

LoadedRow DownloadRowDecoder::read()
{
    qint64 id = 0;
    if (!m_row.checkedInt64(C::Id, &id)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: IdColumn error, skipping record";
        return {0, {}, Outcome::NoId, false};
    }
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    bool rewrite = false;

    const QString originators = m_row.text(C::OriginatorsNamesChain);
    if (!originators.isEmpty())
        info->originatorsNamesChain = originators.split(QLatin1Char('\n'));
    const QByteArray uuid = m_row.bytesInPlace(C::Uuid);
    if (uuid.isEmpty()) {
        info->uuid = QUuid::createUuid();
        rewrite = true;
    } else {
        info->uuid = QUuid::fromString(QLatin1String(uuid));
        if (info->uuid.isNull())
            info->uuid = QUuid::createUuid();
    }
    info->guid.type = m_row.int32(C::GuidType);
    if (!m_row.checkedInt32(C::GuidType2, &info->guid.guidType))
        info->guid.guidType = 1;
    info->guid.guid = m_row.text(C::Guid);
    info->moduleUid = sharedText(C::ModuleUid);
    info->createdBy = m_row.int32(C::CreatedBy);
    qint64 flags = 0;
    if (!m_row.checkedInt64(C::Flags, &flags) || flags == std::numeric_limits<qint64>::min()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: damaged Flags value, setting to 0";
        flags = 0;
    }
    info->flags = quint64(flags);

    if (!m_row.checkedInt64(C::ParentDownloadId, &info->parentDownloadId)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ParentDownloadIdColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }
    if (!childrenFromText(m_row.text(C::ChildrenDownloadsIds), &info->childrenDownloadsIds)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ChildrenDownloadsIdsColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }

    const QByteArray desc = m_row.bytesInPlace(C::Desc);
    if (!desc.isEmpty() && !SqlStreamRecordFormsReader::readDescription(desc, &info->desc))
        info->desc = descriptionFromVariantHash(SqlStreamBlobValues::toHash(desc));
    AbstractDownloadSourceInfo& s = info->source;
    s.url = m_urls.fromText(m_row.text(C::Url), m_texts);
    s.referer = m_row.text(C::Referrer);
    const QByteArray cookies = m_row.bytesInPlace(C::Cookies);
    // Most rows have none, and parsing nothing still cost a list and a pass.
    if (!cookies.isEmpty())
        s.cookies = QNetworkCookie::parseCookies(cookies);
    s.postData = m_row.bytes(C::PostData);
    s.webPageUrl = m_urls.fromText(m_row.text(C::WebPageUrl), m_texts);
    s.customData = SqlStreamBlobValues::toHash(m_row.bytes(C::CustomData));
    s.flags = int(m_row.uint32(C::SourceFlags));
    info->destination.type = m_row.int32(C::DestinationType);
    info->destination.path = sharedText(C::DestinationPath, true);
    const QByteArray mirrors = m_row.bytesInPlace(C::Mirrors);
    if (!mirrors.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(mirrors))
        info->mirrors = mirrorsFromVariant(SqlStreamBlobValues::toVariant(mirrors));
    info->creationTime = storedTime(m_row.int64(C::CreationTime));
    const qint64 finished = m_row.int64(C::FinishedTime);
    if (finished != 0)
        info->finishedTime = storedTime(finished);
    info->resumeData = SqlStreamBlobValues::toHash(m_row.bytes(C::ResumeData));
    info->lastError = errorFromVariantHash(SqlStreamBlobValues::toHash(m_row.bytes(C::LastResult)));
    qint64 errorTime = 0;
    if (m_row.checkedInt64(C::LastResultTime, &errorTime) && errorTime != 0)
        info->lastErrorTime = storedTime(errorTime);
    info->resumeSupport = m_row.int32(C::ResumeSupport);
    const QByteArray files = m_row.bytesInPlace(C::Files);
    if (!files.isEmpty() && !SqlStreamRecordFormsReader::readFiles(files, &info->files))
        info->files = filesFromVariantHashList(SqlStreamBlobValues::toHashList(files));
    // A title that is its file's name shares the file's text; compared as
    // stored, it is not decoded first.
    const QString* path = info->files.size() == 1 ? &info->files.first().path : nullptr;
    QByteArrayView stored;
    const bool titleIsPath = path && m_row.utf8InPlace(C::Title, &stored) && !stored.isEmpty()
                             && QUtf8StringView(stored).isValidUtf8()
                             && QAnyStringView(QUtf8StringView(stored)) == QAnyStringView(*path);
    info->title = titleIsPath ? *path : m_row.text(C::Title);
    if (!titleIsPath && path && *path == info->title)
        info->title = *path;
    info->allFilesType = m_row.int32(C::AllFilesType);
    m_row.checkedInt32(C::Priority, &info->priority);
    info->tbu2c = m_row.int64(C::Tbu2c);
    qint64 optionBits = 0;
    info->supportedOptions = m_row.checkedInt64(C::SupportedOptions, &optionBits)
                                 ? quint64(optionBits)
                                 : m_row.value(C::SupportedOptions).toULongLong();
    info->userAgent = sharedText(C::UserAgent);
    m_row.checkedInt32(C::WebBrowser, &info->webBrowser);
    info->preferredFileTitle = m_row.text(C::PreferredFileTitle);
    info->preferredFileExt = sharedText(C::PreferredFileExt);
    const QByteArray subtitles = m_row.bytesInPlace(C::Subtitles);
    if (!subtitles.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(subtitles))
        info->subtitles = subtitlesFromVariant(SqlStreamBlobValues::toVariant(subtitles));
    if (!m_row.checkedInt32(C::LaunchableFileIndex, &info->launchableFileIndex))
        info->launchableFileIndex = -1;
    info->existingFileReaction = m_row.int32(C::ExistingFileReaction);
    if (!m_row.checkedInt64(C::DownloadOrder, &info->order))
        info->order = id;

    return {id, info, Outcome::Read, rewrite};
}

} // namespace

void AbstractDownloadsSqlRowReader::readEach(SqliteStatementRows& rows,
                                             const QSharedPointer<const PortablePathsMapper>& mapper,
                                             const std::function<void(LoadedRow&)>& take)
{
    DownloadRowDecoder decoder(rows, mapper);
    while (rows.next()) {
        LoadedRow loaded = decoder.read();
        take(loaded);
    }
}
