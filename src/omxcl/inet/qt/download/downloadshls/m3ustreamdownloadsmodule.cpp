#include "m3ustreamdownloadsmodule.h"

#include "inet/qt/download/registerdownloadsmetatypes.h"
#include "m3ustreamdownload.h"

#include <climits>

M3UStreamDownloadsModule::M3UStreamDownloadsModule(QObject* parent) : AbstractDownloadModule(parent)
{
    registerDownloadsMetaTypes();
}

M3UStreamDownloadsModule::~M3UStreamDownloadsModule() = default;

QString M3UStreamDownloadsModule::uniqueId()
{
    return M3UStreamDownload::ModuleUid;
}

bool M3UStreamDownloadsModule::supportedSource(const QUrl&) const
{
    return false;
}

int M3UStreamDownloadsModule::supportedSourceCheckPriority()
{
    return INT_MAX;
}

std::unique_ptr<AbstractDownload> M3UStreamDownloadsModule::createDownload(qint64 id, QObject* parent)
{
    auto d = std::make_unique<M3UStreamDownload>(id, m_downloadsFactory, m_avMerger, parent);
    d->setAdSegmentsSkip(m_adSiteDomain, m_adTitlePrefix);
    return d;
}

void M3UStreamDownloadsModule::setCustomOption(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("adSegmentsSiteDomain"))
        m_adSiteDomain = value.toString().trimmed();
    else if (name == QLatin1String("adSegmentsTitlePrefix"))
        m_adTitlePrefix = value.toString();
}

QStringList M3UStreamDownloadsModule::dependsByModules() const
{
    return {QStringLiteral("downloadsweb")};
}

bool M3UStreamDownloadsModule::isPossiblySupportedSource(const AbstractDownload* download)
{
    return download && M3UStreamDownload::isPossiblySupportedSource(download->info());
}
