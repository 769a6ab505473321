#include "abstractdownloadpersistentinfokeyvalue.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/keyvalueword.h"

namespace {

QString persistentKey(const char* key) { return QString::fromLatin1(key); }

QVariantHash guidToVariantHash(const AbstractDownloadGuid& guid)
{
    if (guid.guid.isEmpty())
        return {};
    return {{persistentKey("guidType"), guid.guidType}, {persistentKey("type"), guid.type}, {persistentKey("guid"), guid.guid}};
}

AbstractDownloadGuid guidFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadGuid guid;
    if (hash.isEmpty())
        return guid;
    guid.guidType = hash.value(persistentKey("guidType")).toInt();
    guid.type = hash.value(persistentKey("type")).toInt();
    guid.guid = hash.value(persistentKey("guid")).toString();
    return guid;
}

QVariantHash destinationToVariantHash(const AbstractDownloadDestination& d)
{
    QVariantHash hash{{persistentKey("type"), d.type}};
    if (d.type == DdtMemory)
        hash.insert(persistentKey("data"), d.data);
    else if (d.type == DdtFolder)
        hash.insert(persistentKey("path"), d.path);
    return hash;
}

AbstractDownloadDestination destinationFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadDestination d;
    d.type = hash.value(persistentKey("type")).toInt();
    if (d.type == DdtMemory)
        d.data = hash.value(persistentKey("data")).toByteArray();
    else if (d.type == DdtFolder)
        d.path = hash.value(persistentKey("path")).toString();
    return d;
}

QVariantHash subtitleToVariantHash(const AbstractDownloadSubtitleInfo& s)
{
    return {{persistentKey("languageCode"), s.languageCode}, {persistentKey("languageName"), s.languageName},
            {persistentKey("url"), s.url},                   {persistentKey("ext"), s.ext},
            {persistentKey("protocol"), s.protocol}};
}

AbstractDownloadSubtitleInfo subtitleFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadSubtitleInfo s;
    s.languageCode = hash.value(persistentKey("languageCode")).toString();
    s.languageName = hash.value(persistentKey("languageName")).toString();
    s.url = hash.value(persistentKey("url")).toUrl();
    s.ext = hash.value(persistentKey("ext")).toString();
    bool ok = false;
    const int protocol = hash.value(persistentKey("protocol")).toInt(&ok);
    s.protocol = ok ? protocol : 0;
    return s;
}

} // namespace

QVariantHash toVariantHash(const AbstractFileDetails& d)
{
    return {{persistentKey("type"), d.type},       {persistentKey("contentType"), d.contentType}, {persistentKey("format"), d.format},
            {persistentKey("width"), d.width},     {persistentKey("height"), d.height},           {persistentKey("bitrate"), d.bitrate},
            {persistentKey("fps"), d.fps},         {persistentKey("duration"), d.duration},       {persistentKey("language"), d.language}};
}

AbstractFileDetails fileDetailsFromVariantHash(const QVariantHash& hash)
{
    AbstractFileDetails d;
    d.type = hash.value(persistentKey("type")).toInt();
    d.contentType = hash.value(persistentKey("contentType")).toString();
    d.format = hash.value(persistentKey("format")).toString();
    d.width = hash.value(persistentKey("width")).toInt();
    d.height = hash.value(persistentKey("height")).toInt();
    d.bitrate = hash.value(persistentKey("bitrate")).toInt();
    d.fps = hash.value(persistentKey("fps")).toInt();
    d.duration = hash.value(persistentKey("duration")).toInt();
    d.language = hash.value(persistentKey("language")).toString();
    return d;
}

QVariantHash toVariantHash(const AbstractDownloadFileInfo& f)
{
    QVariantList sections;
    for (const auto& s : f.sections)
        sections.append(QVariantHash{{persistentKey("offset"), s.offset}, {persistentKey("size"), s.size}, {persistentKey("done"), s.done}});
    QVariantHash hash{
        {persistentKey("originType"), f.originType},
        {persistentKey("details"), toVariantHash(f.details)},
        {persistentKey("path"), f.path},
        {persistentKey("size"), f.size},
        {persistentKey("priority"), f.priority},
        {persistentKey("sections"), sections},
        {persistentKey("writeOffset"), f.writeOffset},
        {persistentKey("tmpPath"), f.tmpPath},
        {persistentKey("flags"), uint(f.flags)},
    };
    if (f.lastModified.isValid())
        hash.insert(persistentKey("lastModified"), f.lastModified.toMSecsSinceEpoch());
    return hash;
}

AbstractDownloadFileInfo fileInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadFileInfo f;
    f.originType = hash.value(persistentKey("originType")).toInt();
    f.details = fileDetailsFromVariantHash(hash.value(persistentKey("details")).toHash());
    f.path = hash.value(persistentKey("path")).toString();
    f.size = hash.value(persistentKey("size")).toLongLong();
    const auto lastModified = hash.constFind(persistentKey("lastModified"));
    if (lastModified != hash.cend())
        f.lastModified = QDateTime::fromMSecsSinceEpoch(lastModified->toLongLong());
    f.priority = hash.value(persistentKey("priority")).toInt();
    const QVariantList sections = hash.value(persistentKey("sections")).toList();
    for (const auto& v : sections) {
        const QVariantHash s = v.toHash();
        f.sections.append({s.value(persistentKey("offset")).toLongLong(), s.value(persistentKey("size")).toLongLong(),
                           s.value(persistentKey("done")).toLongLong()});
    }
    f.writeOffset = hash.value(persistentKey("writeOffset")).toLongLong();
    f.tmpPath = hash.value(persistentKey("tmpPath")).toString();
    f.flags = int(hash.value(persistentKey("flags")).toUInt());
    return f;
}

QVariantHash toVariantHash(const AbstractDownloadDescription& d)
{
    QVariantList types;
    for (int t : d.filesTypes)
        types.append(qint64(t));
    return {{persistentKey("title"), d.title},
            {persistentKey("filesTypes"), types},
            {persistentKey("previewImageUrl"), d.previewImageUrl},
            {persistentKey("mediaDurationHr"), d.mediaDurationHr},
            {persistentKey("ageHr"), d.ageHr}};
}

AbstractDownloadDescription descriptionFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadDescription d;
    d.title = hash.value(persistentKey("title")).toString();
    const QVariantList types = hash.value(persistentKey("filesTypes")).toList();
    for (const auto& t : types)
        d.filesTypes.append(int(t.toLongLong()));
    d.previewImageUrl = hash.value(persistentKey("previewImageUrl")).toUrl();
    d.mediaDurationHr = hash.value(persistentKey("mediaDurationHr")).toString();
    d.ageHr = hash.value(persistentKey("ageHr")).toString();
    return d;
}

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

QVariant mirrorsToVariant(const QList<AbstractDownloadMirrorInfo>& mirrors)
{
    QVariantList list;
    for (const auto& m : mirrors)
        list.append(QVariantHash{{persistentKey("source"), m.source.toVariantHash()}});
    return list;
}

QList<AbstractDownloadMirrorInfo> mirrorsFromVariant(const QVariant& value)
{
    QList<AbstractDownloadMirrorInfo> mirrors;
    const QVariantList list = value.toList();
    for (const auto& v : list)
        mirrors.append({AbstractDownloadSourceInfo::fromVariantHash(v.toHash().value(persistentKey("source")).toHash())});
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

QVariantHash toVariantHash(const AbstractDownloadPersistentInfo& info)
{
    QVariantList children;
    for (qint64 id : info.childrenDownloadsIds)
        children.append(id);
    QVariantList files;
    for (const auto& f : info.files)
        files.append(toVariantHash(f));

    QVariantHash hash;
    hash.insert(persistentKey("originatorsNamesChain"), info.originatorsNamesChain);
    hash.insert(persistentKey("uuid"), info.uuid);
    hash.insert(persistentKey("guid"), guidToVariantHash(info.guid));
    hash.insert(persistentKey("moduleUid"), info.moduleUid);
    hash.insert(persistentKey("createdBy"), info.createdBy);
    hash.insert(persistentKey("flags"), wordToVariant(info.flags));
    hash.insert(persistentKey("parentDownloadId"), info.parentDownloadId);
    hash.insert(persistentKey("childrenDownloadsIds"), children);
    hash.insert(persistentKey("desc"), toVariantHash(info.desc));
    hash.insert(persistentKey("source"), info.source.toVariantHash());
    hash.insert(persistentKey("destination"), destinationToVariantHash(info.destination));
    hash.insert(persistentKey("mirrors"), mirrorsToVariant(info.mirrors));
    hash.insert(persistentKey("title"), info.title);
    hash.insert(persistentKey("creationTime"), info.creationTime);
    hash.insert(persistentKey("finishedTime"), info.finishedTime);
    hash.insert(persistentKey("resumeData"), info.resumeData);
    hash.insert(persistentKey("lastError"), toVariantHash(info.lastError));
    hash.insert(persistentKey("lastErrorTime"), info.lastErrorTime);
    hash.insert(persistentKey("resumeSupport"), info.resumeSupport);
    hash.insert(persistentKey("files"), files);
    hash.insert(persistentKey("allFilesType"), info.allFilesType);
    if (info.tbu2c != 0)
        hash.insert(persistentKey("tbu2c"), info.tbu2c);
    hash.insert(persistentKey("priority"), info.priority);
    hash.insert(persistentKey("supportedOptions"), wordToVariant(info.supportedOptions));
    hash.insert(persistentKey("userAgent"), info.userAgent);
    hash.insert(persistentKey("webBrowser"), info.webBrowser);
    hash.insert(persistentKey("preferredFileTitle"), info.preferredFileTitle);
    hash.insert(persistentKey("preferredFileExt"), info.preferredFileExt);
    hash.insert(persistentKey("subtitles"), subtitlesToVariant(info.subtitles));
    hash.insert(persistentKey("launchableFileIndex"), info.launchableFileIndex);
    hash.insert(persistentKey("existingFileReaction"), info.existingFileReaction);
    hash.insert(persistentKey("order"), info.order);
    return hash;
}

AbstractDownloadPersistentInfo persistentInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadPersistentInfo info;
    auto present = [&](const char* key) { return hash.contains(persistentKey(key)); };
    auto v = [&](const char* key) { return hash.value(persistentKey(key)); };

    info.originatorsNamesChain = v("originatorsNamesChain").toStringList();
    if (present("uuid"))
        info.uuid = v("uuid").toUuid();
    info.guid = guidFromVariantHash(v("guid").toHash());
    info.moduleUid = v("moduleUid").toString();
    info.createdBy = v("createdBy").toInt();
    info.flags = v("flags").toULongLong();
    info.parentDownloadId = v("parentDownloadId").toLongLong();
    const QVariantList children = v("childrenDownloadsIds").toList();
    for (const auto& id : children)
        info.childrenDownloadsIds.append(id.toLongLong());
    if (present("desc"))
        info.desc = descriptionFromVariantHash(v("desc").toHash());
    info.source = AbstractDownloadSourceInfo::fromVariantHash(v("source").toHash());
    info.destination = destinationFromVariantHash(v("destination").toHash());
    info.mirrors = mirrorsFromVariant(v("mirrors"));
    info.title = v("title").toString();
    info.creationTime = v("creationTime").toDateTime();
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
    info.userAgent = v("userAgent").toString();
    if (present("webBrowser"))
        info.webBrowser = v("webBrowser").toInt();
    info.preferredFileTitle = v("preferredFileTitle").toString();
    info.preferredFileExt = v("preferredFileExt").toString();
    info.subtitles = subtitlesFromVariant(v("subtitles"));
    bool ok = false;
    const int launchable = v("launchableFileIndex").toInt(&ok);
    info.launchableFileIndex = ok ? launchable : -1;
    info.existingFileReaction = v("existingFileReaction").toInt();
    const qint64 order = v("order").toLongLong(&ok);
    info.order = ok ? order : -1;
    return info;
}
