#include "inet/qt/download/abstractdownloadlocalsources.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "qt/network/qtlocalnetworkaddress.h"

namespace {

// The local-files module's uid. Other modules read a local file only to learn
// what to fetch from the network (a .torrent, a playlist).
const QLatin1String s_dlsLocalFilesModuleUid("downloadslocal");

bool dlsIsLocalSource(const QUrl& url, bool fileAllowed)
{
    if (url.isLocalFile())
        return fileAllowed;
    return QtLocalNetworkAddress::isLocalUrl(url);
}

} // namespace

bool AbstractDownloadLocalSources::areAllLocal(const AbstractDownloadPersistentInfo& info)
{
    const bool fileAllowed = info.moduleUid == s_dlsLocalFilesModuleUid;
    if (!dlsIsLocalSource(info.source.url, fileAllowed))
        return false;
    if (!info.alternativeSource->url.isEmpty() && !dlsIsLocalSource(info.alternativeSource->url, fileAllowed))
        return false;
    for (const AbstractDownloadMirrorInfo& mirror : info.rarelySet->mirrors) {
        if (!mirror.source.url.isEmpty() && !dlsIsLocalSource(mirror.source.url, fileAllowed))
            return false;
    }
    return true;
}
