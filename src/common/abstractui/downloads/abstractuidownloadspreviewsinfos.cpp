#include "downloads/abstractuidownloadspreviewsinfos.h"

#include "downloads/abstractuidownloadpreviewinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "qt/preview/images/qtfilesassociatedicons.h"

AbstractUiDownloadsPreviewsInfos::AbstractUiDownloadsPreviewsInfos(
    QSharedPointer<QtFilesAssociatedIcons> icons,
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> previewsInfosKeeper,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent)
    : QObject(parent), m_icons(std::move(icons)), m_previewsInfosKeeper(std::move(previewsInfosKeeper)),
      m_infosKeeper(std::move(infosKeeper))
{
}

AbstractUiDownloadsPreviewsInfos::~AbstractUiDownloadsPreviewsInfos() = default;

AbstractUiDownloadPreviewInfo* AbstractUiDownloadsPreviewsInfos::preview(qint64 downloadId)
{
    return new AbstractUiDownloadPreviewInfo(downloadId, m_icons, m_previewsInfosKeeper, m_infosKeeper, nullptr);
}
