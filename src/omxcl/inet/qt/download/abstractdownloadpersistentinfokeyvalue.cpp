/*
 * Turns download records, and the files, descriptions, mirrors and subtitles nested in them, into
 * QVariantHash trees and back. The record writer calls the smaller writers for its nested values,
 * and the record reader calls their counterparts, so each key literal has to match on both sides.
 * Files, file details and descriptions are read pair by pair: a starting value is built, then a
 * setter is applied for each key found. The other types are read by looking up fixed keys. Nothing
 * here reports an error: absent or unconvertible input ends up as a zero, an empty value or a
 * chosen default.
 */
#include "abstractdownloadpersistentinfokeyvalue.h"

#include "data/qt/keyvaluekey.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/keyvalueword.h"

namespace {

using keyvalue::k;

// The text decides whether there is anything to store: with an empty one the result is an empty
// hash, and both type numbers are dropped with it. So {guidType 3, type 1, empty text} comes back
// as a default value.
QVariantHash guidToVariantHash(const AbstractDownloadGuid& guid)
{
    if (guid.guid.isEmpty())
        return {};
    return {{k("guidType"), guid.guidType}, {k("type"), guid.type}, {k("guid"), guid.guid}};
}

AbstractDownloadGuid guidFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadGuid guid;
    // The empty hash is what the writer emits for an empty text, and a missing key gives the same
    // through toHash().
    if (hash.isEmpty())
        return guid;
    guid.guidType = hash.value(k("guidType")).toInt();
    guid.type = hash.value(k("type")).toInt();
    guid.guid = hash.value(k("guid")).toString();
    return guid;
}

// Stores only the member that the type selects. A folder destination that also holds data loses
// the data, and a type outside the two known ones is stored as the bare number.
QVariantHash destinationToVariantHash(const AbstractDownloadDestination& d)
{
    QVariantHash hash{{k("type"), d.type}};
    if (d.type == DdtMemory)
        hash.insert(k("data"), d.data);
    else if (d.type == DdtFolder)
        hash.insert(k("path"), d.path);
    return hash;
}

AbstractDownloadDestination destinationFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadDestination d;
    // A missing type converts to 0, which is DdtMemory, so an empty hash gives a memory
    // destination with empty data. The type has to be read first because it picks the key to read
    // next.
    d.type = hash.value(k("type")).toInt();
    if (d.type == DdtMemory)
        d.data = hash.value(k("data")).toByteArray();
    else if (d.type == DdtFolder)
        d.path = hash.value(k("path")).toString();
    return d;
}

QVariantHash subtitleToVariantHash(const AbstractDownloadSubtitleInfo& s)
{
    return {{k("languageCode"), s.languageCode}, {k("languageName"), s.languageName},
            {k("url"), s.url},                   {k("ext"), s.ext},
            {k("protocol"), s.protocol}};
}

AbstractDownloadSubtitleInfo subtitleFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadSubtitleInfo s;
    s.languageCode = hash.value(k("languageCode")).toString();
    s.languageName = hash.value(k("languageName")).toString();
    s.url = hash.value(k("url")).toUrl();
    s.ext = hash.value(k("ext")).toString();
    // A missing protocol, or one that is not a number, is read as 0, which is also the member's
    // default.
    bool ok = false;
    const int protocol = hash.value(k("protocol")).toInt(&ok);
    s.protocol = ok ? protocol : 0;
    return s;
}

} // namespace

QVariantHash toVariantHash(const AbstractFileDetails& d)
{
    return {{k("type"), d.type},       {k("contentType"), d.contentType}, {k("format"), d.format},
            {k("width"), d.width},     {k("height"), d.height},           {k("bitrate"), d.bitrate},
            {k("fps"), d.fps},         {k("duration"), d.duration},       {k("language"), d.language}};
}

// Applies one stored pair, so a value can be filled without building a hash first. An unknown key
// is ignored, while a known key whose value does not convert overwrites the member with 0 or an
// empty text.
void setFileDetailsValue(AbstractFileDetails& d, QStringView key, const QVariant& value)
{
    if (key == u"type")
        d.type = value.toInt();
    else if (key == u"contentType")
        d.contentType = value.toString();
    else if (key == u"format")
        d.format = value.toString();
    else if (key == u"width")
        d.width = value.toInt();
    else if (key == u"height")
        d.height = value.toInt();
    else if (key == u"bitrate")
        d.bitrate = value.toInt();
    else if (key == u"fps")
        d.fps = value.toInt();
    else if (key == u"duration")
        d.duration = value.toInt();
    else if (key == u"language")
        d.language = value.toString();
}

AbstractFileDetails fileDetailsFromVariantHash(const QVariantHash& hash)
{
    // Starting from zeros makes an absent number read as 0 whatever the struct's own initial
    // values are: a hash with only width 1280 gives height 0 and bitrate 0.
    AbstractFileDetails d = fileDetailsOfEmptyForm();
    // A QHash has no fixed order, so no setter branch may depend on another key having been
    // applied before it.
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        setFileDetailsValue(d, it.key(), it.value());
    return d;
}

AbstractFileDetails fileDetailsOfEmptyForm()
{
    AbstractFileDetails d;
    d.type = 0;
    d.width = 0;
    d.height = 0;
    d.bitrate = 0;
    d.fps = 0;
    d.duration = 0;
    return d;
}

QVariantHash toVariantHash(const AbstractDownloadFileInfo& f)
{
    QVariantList sections;
    for (const auto& s : f.sections)
        sections.append(QVariantHash{{k("offset"), s.offset}, {k("size"), s.size}, {k("done"), s.done}});
    QVariantHash hash{
        {k("originType"), f.originType},
        {k("details"), toVariantHash(f.details)},
        {k("path"), f.path},
        {k("size"), f.size},
        {k("priority"), f.priority},
        {k("sections"), sections},
        {k("writeOffset"), f.writeOffset},
        {k("tmpPath"), f.tmpPath},
        {k("flags"), uint(f.flags)},
    };
    // An invalid time has no meaningful millisecond count, so the key is left out and the reader
    // keeps the member's initial value.
    if (f.lastModified.isValid())
        hash.insert(k("lastModified"), f.lastModified.toMSecsSinceEpoch());
    return hash;
}

void setFileSectionValue(AbstractDownloadFileSection& section, QStringView key, const QVariant& value)
{
    if (key == u"offset")
        section.offset = value.toLongLong();
    else if (key == u"size")
        section.size = value.toLongLong();
    else if (key == u"done")
        section.done = value.toLongLong();
}

// Each branch replaces its member completely, nested details included, and unknown keys are
// skipped. A new file member needs a branch here as well as an entry in the writer.
void setFileInfoValue(AbstractDownloadFileInfo& f, QStringView key, const QVariant& value)
{
    if (key == u"originType") {
        f.originType = value.toInt();
    } else if (key == u"details") {
        f.details = fileDetailsFromVariantHash(value.toHash());
    } else if (key == u"path") {
        f.path = value.toString();
    } else if (key == u"size") {
        f.size = value.toLongLong();
    } else if (key == u"lastModified") {
        // Only the instant is stored, not the time zone: the result is expressed in local time.
        f.lastModified = QDateTime::fromMSecsSinceEpoch(value.toLongLong());
    } else if (key == u"priority") {
        f.priority = value.toInt();
    } else if (key == u"sections") {
        const QVariantList sections = value.toList();
        // Clearing first makes a second call with this key replace the sections instead of adding
        // to them.
        f.sections.clear();
        f.sections.reserve(sections.size());
        for (const auto& v : sections) {
            const QVariantHash hash = v.toHash();
            // Sections have no zeroed starting form: a key missing from the stored hash leaves
            // that member as the struct initializes it.
            AbstractDownloadFileSection section;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                setFileSectionValue(section, it.key(), it.value());
            f.sections.append(section);
        }
    } else if (key == u"writeOffset") {
        f.writeOffset = value.toLongLong();
    } else if (key == u"tmpPath") {
        f.tmpPath = value.toString();
    } else if (key == u"flags") {
        // The writer stores the bits as unsigned, so they are read as unsigned and cast back: -1
        // is stored as 4294967295 and returns as -1. Read with toInt, the text "4294967295" would
        // be out of range and give 0.
        f.flags = int(value.toUInt());
    }
}

// The base that stored pairs are laid over. The members not zeroed here keep the struct's initial
// values when their keys are absent.
AbstractDownloadFileInfo fileInfoOfEmptyForm()
{
    AbstractDownloadFileInfo f;
    f.originType = 0;
    f.details = fileDetailsOfEmptyForm();
    f.size = 0;
    f.priority = 0;
    return f;
}

AbstractDownloadFileInfo fileInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadFileInfo f = fileInfoOfEmptyForm();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        setFileInfoValue(f, it.key(), it.value());
    return f;
}

QVariantHash toVariantHash(const AbstractDownloadDescription& d)
{
    // Types are stored as 64-bit integers, and the setter narrows them back to int.
    QVariantList types;
    for (int t : d.filesTypes)
        types.append(qint64(t));
    return {{k("title"), d.title},
            {k("filesTypes"), types},
            {k("previewImageUrl"), d.previewImageUrl},
            {k("mediaDurationHr"), d.mediaDurationHr},
            {k("ageHr"), d.ageHr}};
}

void setDescriptionValue(AbstractDownloadDescription& d, QStringView key, const QVariant& value)
{
    if (key == u"title") {
        d.title = value.toString();
    } else if (key == u"filesTypes") {
        const QVariantList types = value.toList();
        d.filesTypes.clear();
        d.filesTypes.reserve(types.size());
        for (const auto& t : types)
            d.filesTypes.append(int(t.toLongLong()));
    } else if (key == u"previewImageUrl") {
        d.previewImageUrl = value.toUrl();
        // An empty stored URL keeps no parsed data of its own.
        if (d.previewImageUrl.isEmpty())
            d.previewImageUrl = QUrl();
    } else if (key == u"mediaDurationHr") {
        d.mediaDurationHr = value.toString();
    } else if (key == u"ageHr") {
        d.ageHr = value.toString();
    }
}

// Starts from the plain default, so texts whose keys are absent stay null, and an empty hash gives
// a description for which isDefault() is true.
AbstractDownloadDescription descriptionFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadDescription d;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        setDescriptionValue(d, it.key(), it.value());
    return d;
}

// Keeps the order of the files, which matters because the record refers to a file by its index.
// Unlike the "files" entry of the record's hash, the elements are typed hashes and not variants.
QList<QVariantHash> filesToVariantHashList(const QList<AbstractDownloadFileInfo>& files)
{
    QList<QVariantHash> list;
    list.reserve(files.size());
    for (const auto& f : files)
        list.append(toVariantHash(f));
    return list;
}

QList<AbstractDownloadFileInfo> filesFromVariantHashList(const QList<QVariantHash>& list)
{
    QList<AbstractDownloadFileInfo> files;
    files.reserve(list.size());
    for (const auto& h : list)
        files.append(fileInfoFromVariantHash(h));
    return files;
}

// Each source is wrapped in a hash of its own under "source", and the reader has to unwrap that
// extra level.
QVariant mirrorsToVariant(const QList<AbstractDownloadMirrorInfo>& mirrors)
{
    QVariantList list;
    for (const auto& m : mirrors)
        list.append(QVariantHash{{k("source"), m.source.toVariantHash()}});
    return list;
}

// A value that is not a list gives no mirrors. An element that is not a hash is not skipped: it
// yields a mirror whose source is read from an empty hash, so the count stays the same.
QList<AbstractDownloadMirrorInfo> mirrorsFromVariant(const QVariant& value)
{
    QList<AbstractDownloadMirrorInfo> mirrors;
    const QVariantList list = value.toList();
    for (const auto& v : list)
        mirrors.append({AbstractDownloadSourceInfo::fromVariantHash(v.toHash().value(k("source")).toHash())});
    return mirrors;
}

QVariant subtitlesToVariant(const QList<AbstractDownloadSubtitleInfo>& subtitles)
{
    QVariantList list;
    for (const auto& s : subtitles)
        list.append(subtitleToVariantHash(s));
    return list;
}

QList<AbstractDownloadSubtitleInfo> subtitlesFromVariant(const QVariant& value)
{
    QList<AbstractDownloadSubtitleInfo> subtitles;
    const QVariantList list = value.toList();
    for (const auto& v : list)
        subtitles.append(subtitleFromVariantHash(v.toHash()));
    return subtitles;
}

// Members of rarelySet are written at the top level beside the record's own, so the grouping in
// memory does not show in the stored form. A stored member needs an insert here and a matching
// read in persistentInfoFromVariantHash.
QVariantHash toVariantHash(const AbstractDownloadPersistentInfo& info)
{
    QVariantList children;
    for (qint64 id : info.rarelySet->childrenDownloadsIds)
        children.append(id);
    QVariantList files;
    for (const auto& f : info.files)
        files.append(toVariantHash(f));

    QVariantHash hash;
    hash.insert(k("originatorsNamesChain"), info.rarelySet->originatorsNamesChain);
    hash.insert(k("uuid"), info.uuid);
    hash.insert(k("guid"), guidToVariantHash(info.rarelySet->guid));
    hash.insert(k("moduleUid"), info.moduleUid);
    hash.insert(k("createdBy"), info.createdBy);
    // The reader takes this word back with toULongLong, so whatever wordToVariant returns has to
    // convert through that call. The same holds for supportedOptions below.
    hash.insert(k("flags"), wordToVariant(info.flags));
    hash.insert(k("parentDownloadId"), info.parentDownloadId);
    hash.insert(k("childrenDownloadsIds"), children);
    hash.insert(k("desc"), toVariantHash(info.desc));
    hash.insert(k("source"), info.source.toVariantHash());
    hash.insert(k("destination"), destinationToVariantHash(info.destination));
    hash.insert(k("mirrors"), mirrorsToVariant(info.rarelySet->mirrors));
    hash.insert(k("title"), info.title);
    hash.insert(k("creationTime"), info.creationTime);
    hash.insert(k("finishedTime"), info.finishedTime);
    hash.insert(k("resumeData"), info.resumeData);
    hash.insert(k("lastError"), toVariantHash(info.lastError));
    hash.insert(k("lastErrorTime"), info.lastErrorTime);
    hash.insert(k("resumeSupport"), info.resumeSupport);
    hash.insert(k("files"), files);
    hash.insert(k("allFilesType"), info.allFilesType);
    // Zero is left out, and the reader gets it back because a missing key converts to 0.
    if (info.tbu2c != 0)
        hash.insert(k("tbu2c"), info.tbu2c);
    hash.insert(k("priority"), info.priority);
    hash.insert(k("supportedOptions"), wordToVariant(info.supportedOptions));
    hash.insert(k("userAgent"), info.rarelySet->userAgent);
    hash.insert(k("webBrowser"), info.webBrowser);
    hash.insert(k("preferredFileTitle"), info.rarelySet->preferredFileTitle);
    hash.insert(k("preferredFileExt"), info.rarelySet->preferredFileExt);
    hash.insert(k("subtitles"), subtitlesToVariant(info.rarelySet->subtitles));
    hash.insert(k("launchableFileIndex"), info.launchableFileIndex);
    hash.insert(k("existingFileReaction"), info.existingFileReaction);
    hash.insert(k("order"), info.order);
    return hash;
}

// Rebuilds a record from its hash without rejecting any input. Most members take the plain
// conversion, where a missing key gives 0 or an empty value; the guarded ones keep or choose
// another default.
AbstractDownloadPersistentInfo persistentInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadPersistentInfo info;
    AbstractDownloadRarelySetInfo rare;
    // Guards members whose initial value should survive a missing key: without the check priority
    // would become 0 instead of staying 10, and webBrowser 0 instead of -1. A key that is present
    // but does not convert still gives 0.
    auto present = [&](const char* key) { return hash.contains(k(key)); };
    auto v = [&](const char* key) { return hash.value(k(key)); };

    rare.originatorsNamesChain = v("originatorsNamesChain").toStringList();
    if (present("uuid"))
        info.uuid = v("uuid").toUuid();
    rare.guid = guidFromVariantHash(v("guid").toHash());
    info.moduleUid = v("moduleUid").toString();
    info.createdBy = v("createdBy").toInt();
    info.flags = v("flags").toULongLong();
    info.parentDownloadId = v("parentDownloadId").toLongLong();
    const QVariantList children = v("childrenDownloadsIds").toList();
    for (const auto& id : children)
        rare.childrenDownloadsIds.append(id.toLongLong());
    if (present("desc"))
        info.desc = descriptionFromVariantHash(v("desc").toHash());
    info.source = AbstractDownloadSourceInfo::fromVariantHash(v("source").toHash());
    info.destination = destinationFromVariantHash(v("destination").toHash());
    rare.mirrors = mirrorsFromVariant(v("mirrors"));
    info.title = v("title").toString();
    info.creationTime = v("creationTime").toDateTime();
    // Tests the variant, not the date: an unset date that was stored as a value passes and is read
    // back as an invalid QDateTime.
    if (v("finishedTime").isValid())
        info.finishedTime = v("finishedTime").toDateTime();
    info.resumeData = v("resumeData").toHash();
    info.lastError = errorFromVariantHash(v("lastError").toHash());
    info.lastErrorTime = v("lastErrorTime").toDateTime();
    info.resumeSupport = v("resumeSupport").toInt();
    const QVariantList files = v("files").toList();
    for (const auto& f : files)
        info.files.append(fileInfoFromVariantHash(f.toHash()));
    info.allFilesType = v("allFilesType").toInt();
    info.tbu2c = v("tbu2c").toLongLong();
    if (present("priority"))
        info.priority = v("priority").toInt();
    info.supportedOptions = v("supportedOptions").toULongLong();
    rare.userAgent = v("userAgent").toString();
    if (present("webBrowser"))
        info.webBrowser = v("webBrowser").toInt();
    rare.preferredFileTitle = v("preferredFileTitle").toString();
    rare.preferredFileExt = v("preferredFileExt").toString();
    rare.subtitles = subtitlesFromVariant(v("subtitles"));
    // For the two members read with this flag, 0 is a legitimate value, so a failed conversion
    // must be told apart from a stored 0: a stored 0 stays 0, while a missing or non-numeric value
    // becomes -1.
    bool ok = false;
    const int launchable = v("launchableFileIndex").toInt(&ok);
    info.launchableFileIndex = ok ? launchable : -1;
    info.existingFileReaction = v("existingFileReaction").toInt();
    // The call sets ok again, so the outcome of the launchable index does not carry over.
    const qint64 order = v("order").toLongLong(&ok);
    info.order = ok ? order : -1;
    // Has to come after the last write to rare, since the group is collected in the local and
    // handed over in one assignment.
    info.rarelySet = rare;
    return info;
}
