/*
 * Plugs M3UStreamComplexDownload into the download module interface, passing each new download the
 * factory and merger the module holds.
 */
#include "m3ucomplexstreamdownloadsmodule.h"

#include "inet/qt/download/registerdownloadsmetatypes.h"
#include "m3ustreamcomplexdownload.h"

#include <climits>

M3UComplexStreamDownloadsModule::M3UComplexStreamDownloadsModule(QObject* parent) : AbstractDownloadModule(parent)
{
    registerDownloadsMetaTypes();
}

M3UComplexStreamDownloadsModule::~M3UComplexStreamDownloadsModule() = default;

QString M3UComplexStreamDownloadsModule::uniqueId()
{
    return M3UStreamComplexDownload::ModuleUid;
}

// False for every URL, so a download of this kind has to be asked for by uid or through
// isPossiblySupportedSource().
bool M3UComplexStreamDownloadsModule::supportedSource(const QUrl&) const
{
    return false;
}

int M3UComplexStreamDownloadsModule::supportedSourceCheckPriority()
{
    return INT_MAX;
}

std::unique_ptr<AbstractDownload> M3UComplexStreamDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    return std::make_unique<M3UStreamComplexDownload>(id, m_downloadsFactory, m_avMerger, parent);
}

// The reloader fetches playlists through this same module uid.
QStringList M3UComplexStreamDownloadsModule::dependsByModules() const
{
    return {QStringLiteral("downloadsweb")};
}

// Judges by the info of an existing download; null gives false.
bool M3UComplexStreamDownloadsModule::isPossiblySupportedSource(const AbstractDownload* download)
{
    return download && M3UStreamComplexDownload::isPossiblySupportedSource(download->info());
}
