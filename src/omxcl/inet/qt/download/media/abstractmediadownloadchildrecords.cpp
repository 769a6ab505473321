/*
 * Builds the persistent records from which a media download creates its children, together with
 * the naming, language and protocol rules those records rely on. A planned part travels as a
 * variant hash: fileDescriptionToHash writes its file portion, and planChild reads that back and
 * picks the module by protocol number. Subtitles take another path, where chooseSubtitle finds the
 * entry for a language and subtitleChild turns an entry into a record. Both kinds of record start
 * from newChild, which carries over what is shared with the parent. No state is kept between
 * calls, and subtitleChild does not call isAllowedSubtitleUrl, so that test is a separate step for
 * the caller.
 */
#include "abstractmediadownloadchildrecords.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/misc/sanitizefilename.h"
#include "qt/misc/urlschemes.h"

#include <QLocale>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace {

// Accepts both separators, even mixed, by cutting after whichever comes last. In "a\b/clip.mp4"
// they sit at 1 and 3, so the result is "clip.mp4". A missing separator gives -1, and if both are
// missing the whole path is the name.
QString fileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

} // namespace

// An unknown number gives an empty uid instead of an error, so the caller has to check for that.
// The numbers are the same ones isAllowedSubtitleUrl switches on; a protocol added here needs a
// case there too.
QString AbstractMediaDownloadChildRecords::moduleUidOfProtocol(int protocol)
{
    switch (protocol) {
    case 0:
        return QStringLiteral("downloadsweb");
    case 1:
        return QStringLiteral("downloadshlsstm");
    case 2:
        return QStringLiteral("downloadspieces");
    default:
        return {};
    }
}

// Cuts at the last dot only, so "a.b.mp4" becomes "a.b". The test is dot > 0, not >= 0, so that a
// name such as ".config" is kept whole instead of becoming empty.
QString AbstractMediaDownloadChildRecords::baseNameOf(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Uses the same dot rule as baseNameOf, so the two always split a name at the same place. The dot
// itself is not returned, and ".config" has no extension.
QString AbstractMediaDownloadChildRecords::extensionOf(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// User info and query are removed because they can carry passwords or access tokens, which do not
// belong in a log.
QString AbstractMediaDownloadChildRecords::urlForLog(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::FullyEncoded);
}

// Goes through a full file record because that is what toVariantHash is given here, then keeps
// only the listed keys, so the default values of the other fields do not end up in the plan.
QVariantHash AbstractMediaDownloadChildRecords::fileDescriptionToHash(const AbstractDownloadFileDescription& description)
{
    AbstractDownloadFileInfo file;
    // Assigning through the base reference fills only the description part and leaves the
    // remaining fields of the new record at their defaults.
    static_cast<AbstractDownloadFileDescription&>(file) = description;
    const QVariantHash all = toVariantHash(file);
    QVariantHash hash;
    // These names must match the keys toVariantHash writes: one that is not found is skipped
    // silently and would be missing from the plan.
    for (const char* key : {"originType", "details", "path", "size", "lastModified"}) {
        const auto it = all.constFind(QLatin1String(key));
        if (it != all.cend())
            hash.insert(it.key(), it.value());
    }
    return hash;
}

// Reads back what fileDescriptionToHash wrote. planChild passes an empty hash when its entry has
// no "file" value.
AbstractDownloadFileInfo AbstractMediaDownloadChildRecords::fileFromPlanHash(const QVariantHash& hash)
{
    // Only the description: the rest starts as in any new file record.
    const AbstractDownloadFileInfo read = fileInfoFromVariantHash(hash);
    AbstractDownloadFileInfo file;
    static_cast<AbstractDownloadFileDescription&>(file) = read;
    return file;
}

// Each call creates a fresh uuid, so planning the same part twice gives two distinct records.
// Module, source and files are left for the caller to fill in.
AbstractDownloadPersistentInfo AbstractMediaDownloadChildRecords::newChild(const AbstractDownloadPersistentInfo& parent,
                                                                            qint64 parentId)
{
    AbstractDownloadPersistentInfo child;
    child.uuid = QUuid::createUuid();
    child.parentDownloadId = parentId;
    child.priority = parent.priority;
    // Sets the bits 0x200, 0x8, 0x4 and 0x1. The flags of the parent are not inherited.
    child.flags = 0x20D;
    child.creationTime = QDateTime::currentDateTime();
    child.destination = parent.destination;
    // A child fetches for the parent: the server sees the agent the user set.
    if (!parent.rarelySet->userAgent.isEmpty())
        child.rarelySet.edit().userAgent = parent.rarelySet->userAgent;
    return child;
}

AbstractDownloadPersistentInfo AbstractMediaDownloadChildRecords::planChild(const QVariantHash& entry,
                                                                             const AbstractDownloadPersistentInfo& parent,
                                                                             qint64 parentId, int existingFileReaction,
                                                                             bool splitParts)
{
    AbstractDownloadPersistentInfo child = newChild(parent, parentId);
    // The default of -1 matters: a missing key would otherwise convert to 0, which is a real
    // protocol. With -1 the module uid comes out empty.
    child.moduleUid = moduleUidOfProtocol(entry.value(QStringLiteral("protocol"), -1).toInt());
    child.source = AbstractDownloadSourceInfo::fromVariantHash(entry.value(QStringLiteral("source")).toHash());
    AbstractDownloadFileInfo file = fileFromPlanHash(entry.value(QStringLiteral("file")).toHash());
    // Audio and video parts of one title can share a file name, so each gets its own: "clip.mp4"
    // becomes "clip (video part).mp4". baseNameOf also drops any folder from the planned path.
    // Other file types keep their path.
    if (splitParts && (file.details->type == AudioFile || file.details->type == VideoFile)) {
        file.path = baseNameOf(file.path) + QStringLiteral(" (")
                  + (file.details->type == AudioFile ? QStringLiteral("audio") : QStringLiteral("video"))
                  + QStringLiteral(" part).") + extensionOf(file.path);
    }
    child.files = {file};
    // The record holds exactly one file, so the type of that file is also the type of all files.
    child.allFilesType = file.details->type;
    child.existingFileReaction = existingFileReaction;
    return child;
}

AbstractDownloadPersistentInfo AbstractMediaDownloadChildRecords::subtitleChild(const AbstractDownloadSubtitleInfo& entry,
                                                                                 const QString& languageCode,
                                                                                 const AbstractDownloadPersistentInfo& parent,
                                                                                 qint64 parentId)
{
    AbstractDownloadPersistentInfo child = newChild(parent, parentId);
    child.moduleUid = moduleUidOfProtocol(entry.protocol);
    child.source.url = entry.url;
    // The address of the parent serves as referer, fully encoded because a request header cannot
    // carry raw non-ASCII characters.
    child.source.referer = parent.source.url.toString(QUrl::FullyEncoded);
    child.source.webPageUrl = parent.source.webPageUrl;
    AbstractDownloadFileInfo file;
    file.originType = 1;
    file.details.edit().type = SubtitleFileType;
    file.details.edit().format = entry.ext;
    file.details.edit().language = languageCode;
    file.size = -1;
    // The subtitle is named after the first file of the parent: "My clip.mp4" with code "en" and
    // extension "vtt" gives "My clip.en.vtt". The emptiness test is needed because first() must
    // not be called on an empty list; the name then begins with the dot.
    const QString parentName = parent.files.isEmpty() ? QString() : baseNameOf(parent.files.first().path);
    // The code and the extension both come from outside: neither may carry a folder.
    file.path = parentName + QLatin1Char('.') + sanitizeFileName(languageCode, true, QString()) + QLatin1Char('.')
              + sanitizeFileName(entry.ext, true, QString());
    child.files = {file};
    child.allFilesType = SubtitleFileType;
    return child;
}

// Returns a pointer into the given list, or null when nothing matches, so the list has to stay
// alive and unchanged while the result is in use. The passes go from strict to loose over the
// whole list: an exact code at the end wins over a mere language match at the start. For "zh-TW"
// with "zh-CN" and "zh-HK" on offer, the second pass picks "zh-HK", which shares the traditional
// script.
const AbstractDownloadSubtitleInfo*
AbstractMediaDownloadChildRecords::chooseSubtitle(const QList<AbstractDownloadSubtitleInfo>& subtitles,
                                                  const QString& languageCode)
{
    const QLocale wanted(languageCode);
    // QLocale falls back to the C locale for a code it cannot interpret. Without this check two
    // unrelated unknown codes would both be C and match in the later passes; such codes can match
    // only exactly, in the first pass.
    const bool namesLanguage = wanted.language() != QLocale::C;
    for (int pass = 1; pass <= 3; ++pass) {
        if (pass > 1 && !namesLanguage)
            break;
        for (const auto& entry : subtitles) {
            const QLocale locale(entry.languageCode);
            const bool match = pass == 1 ? entry.languageCode == languageCode
                             : pass == 2 ? locale.language() == wanted.language() && locale.script() == wanted.script()
                                         : locale.language() == wanted.language();
            if (match)
                return &entry;
        }
    }
    return nullptr;
}

// What is acceptable depends on the protocol: 1 needs a valid http or https address, while for 2
// the address is not consulted. An unknown protocol is refused, in line with moduleUidOfProtocol,
// which has no module for it.
bool AbstractMediaDownloadChildRecords::isAllowedSubtitleUrl(int protocol, const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    switch (protocol) {
    case 0:
        return hasWwwScheme(url);
    case 1:
        return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    case 2:
        return true;
    default:
        return false;
    }
}
