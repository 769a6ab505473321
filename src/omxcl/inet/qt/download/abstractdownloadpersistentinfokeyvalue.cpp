#include "abstractdownloadpersistentinfokeyvalue.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/keyvalueword.h"

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

QVariantHash guidToVariantHash(const AbstractDownloadGuid& guid)
{
    if (guid.guid.isEmpty())
        return {};
    return {{k("guidType"), guid.guidType}, {k("type"), guid.type}, {k("guid"), guid.guid}};
}

AbstractDownloadGuid guidFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadGuid guid;
    if (hash.isEmpty())
        return guid;
    guid.guidType = hash.value(k("guidType")).toInt();
    guid.type = hash.value(k("type")).toInt();
    guid.guid = hash.value(k("guid")).toString();
    return guid;
}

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

AbstractFileDetails fileDetailsFromVariantHash(const QVariantHash& hash)
{
    AbstractFileDetails d;
    d.type = hash.value(k("type")).toInt();
    d.contentType = hash.value(k("contentType")).toString();
    d.format = hash.value(k("format")).toString();
    d.width = hash.value(k("width")).toInt();
    d.height = hash.value(k("height")).toInt();
    d.bitrate = hash.value(k("bitrate")).toInt();
    d.fps = hash.value(k("fps")).toInt();
    d.duration = hash.value(k("duration")).toInt();
    d.language = hash.value(k("language")).toString();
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
    if (f.lastModified.isValid())
        hash.insert(k("lastModified"), f.lastModified.toMSecsSinceEpoch());
    return hash;
}

AbstractDownloadFileInfo fileInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadFileInfo f;
    f.originType = hash.value(k("originType")).toInt();
    f.details = fileDetailsFromVariantHash(hash.value(k("details")).toHash());
    f.path = hash.value(k("path")).toString();
    f.size = hash.value(k("size")).toLongLong();
    const auto lastModified = hash.constFind(k("lastModified"));
    if (lastModified != hash.cend())
        f.lastModified = QDateTime::fromMSecsSinceEpoch(lastModified->toLongLong());
    f.priority = hash.value(k("priority")).toInt();
    const QVariantList sections = hash.value(k("sections")).toList();
    for (const auto& v : sections) {
        const QVariantHash s = v.toHash();
        f.sections.append({s.value(k("offset")).toLongLong(), s.value(k("size")).toLongLong(),
                           s.value(k("done")).toLongLong()});
    }
    f.writeOffset = hash.value(k("writeOffset")).toLongLong();
    f.tmpPath = hash.value(k("tmpPath")).toString();
    f.flags = int(hash.value(k("flags")).toUInt());
    return f;
}

QVariantHash toVariantHash(const AbstractDownloadDescription& d)
{
    QVariantList types;
    for (int t : d.filesTypes)
        types.append(qint64(t));
    return {{k("title"), d.title},
            {k("filesTypes"), types},
            {k("previewImageUrl"), d.previewImageUrl},
            {k("mediaDurationHr"), d.mediaDurationHr},
            {k("ageHr"), d.ageHr}};
}

AbstractDownloadDescription descriptionFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadDescription d;
    d.title = hash.value(k("title")).toString();
    const QVariantList types = hash.value(k("filesTypes")).toList();
    for (const auto& t : types)
        d.filesTypes.append(int(t.toLongLong()));
    d.previewImageUrl = hash.value(k("previewImageUrl")).toUrl();
    d.mediaDurationHr = hash.value(k("mediaDurationHr")).toString();
    d.ageHr = hash.value(k("ageHr")).toString();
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
        list.append(QVariantHash{{k("source"), m.source.toVariantHash()}});
    return list;
}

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

QVariantHash toVariantHash(const AbstractDownloadPersistentInfo& info)
{
    QVariantList children;
    for (qint64 id : info.childrenDownloadsIds)
        children.append(id);
    QVariantList files;
    for (const auto& f : info.files)
        files.append(toVariantHash(f));

    QVariantHash hash;
    hash.insert(k("originatorsNamesChain"), info.originatorsNamesChain);
    hash.insert(k("uuid"), info.uuid);
    hash.insert(k("guid"), guidToVariantHash(info.guid));
    hash.insert(k("moduleUid"), info.moduleUid);
    hash.insert(k("createdBy"), info.createdBy);
    hash.insert(k("flags"), wordToVariant(info.flags));
    hash.insert(k("parentDownloadId"), info.parentDownloadId);
    hash.insert(k("childrenDownloadsIds"), children);
    hash.insert(k("desc"), toVariantHash(info.desc));
    hash.insert(k("source"), info.source.toVariantHash());
    hash.insert(k("destination"), destinationToVariantHash(info.destination));
    hash.insert(k("mirrors"), mirrorsToVariant(info.mirrors));
    hash.insert(k("title"), info.title);
    hash.insert(k("creationTime"), info.creationTime);
    hash.insert(k("finishedTime"), info.finishedTime);
    hash.insert(k("resumeData"), info.resumeData);
    hash.insert(k("lastError"), toVariantHash(info.lastError));
    hash.insert(k("lastErrorTime"), info.lastErrorTime);
    hash.insert(k("resumeSupport"), info.resumeSupport);
    hash.insert(k("files"), files);
    hash.insert(k("allFilesType"), info.allFilesType);
    if (info.tbu2c != 0)
        hash.insert(k("tbu2c"), info.tbu2c);
    hash.insert(k("priority"), info.priority);
    hash.insert(k("supportedOptions"), wordToVariant(info.supportedOptions));
    hash.insert(k("userAgent"), info.userAgent);
    hash.insert(k("webBrowser"), info.webBrowser);
    hash.insert(k("preferredFileTitle"), info.preferredFileTitle);
    hash.insert(k("preferredFileExt"), info.preferredFileExt);
    hash.insert(k("subtitles"), subtitlesToVariant(info.subtitles));
    hash.insert(k("launchableFileIndex"), info.launchableFileIndex);
    hash.insert(k("existingFileReaction"), info.existingFileReaction);
    hash.insert(k("order"), info.order);
    return hash;
}

AbstractDownloadPersistentInfo persistentInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadPersistentInfo info;
    auto present = [&](const char* key) { return hash.contains(k(key)); };
    auto v = [&](const char* key) { return hash.value(k(key)); };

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
