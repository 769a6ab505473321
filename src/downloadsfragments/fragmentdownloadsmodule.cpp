/*
 * Creates fragment downloads on request and turns down every URL, so an address alone does not
 * lead here.
 */
#include "fragmentdownloadsmodule.h"

#include "fragmentsdownload.h"
#include "inet/qt/download/registerdownloadsmetatypes.h"

#include <climits>

FragmentDownloadsModule::FragmentDownloadsModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent)
{
    registerDownloadsMetaTypes();
}

FragmentDownloadsModule::~FragmentDownloadsModule() = default;

QString FragmentDownloadsModule::uniqueId()
{
    return FragmentsDownload::ModuleUid;
}

bool FragmentDownloadsModule::supportedSource(const QUrl&) const
{
    return false;
}

// The lowest int there is, in keeping with supportedSource, which accepts nothing.
int FragmentDownloadsModule::supportedSourceCheckPriority()
{
    return INT_MIN;
}

std::unique_ptr<AbstractDownload> FragmentDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    // The new download has no fragments yet; they come through its setInitData.
    return std::make_unique<FragmentsDownload>(id, m_downloadsFactory, m_avMerger, parent);
}
