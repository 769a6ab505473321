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
    if (!m_previewsInfosKeeper)
        return;
    // The records may change on another thread; the set is only read here.
    auto* keeper = m_previewsInfosKeeper.data();
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::reseted, this, [this]() {
        reloadWithPreview();
        emit hasPreviewChanged(-1);
    });
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::changed, this, [this](qlonglong id) { recheck(id); });
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::removed, this, [this](const QList<qint64>& ids) {
        for (qint64 id : ids)
            if (m_withPreview.remove(id))
                emit hasPreviewChanged(id);
    });
    reloadWithPreview();
}

void AbstractUiDownloadsPreviewsInfos::reloadWithPreview()
{
    m_withPreview.clear();
    m_previewsInfosKeeper->readAll([this](qint64 id, const AbstractDownloadPreviewsInfo& info) {
        if (info.smallPreviewId != -1)
            m_withPreview.insert(id);
    });
}

void AbstractUiDownloadsPreviewsInfos::recheck(qint64 downloadId)
{
    const bool has = m_previewsInfosKeeper->info(downloadId).smallPreviewId != -1;
    if (has == m_withPreview.contains(downloadId))
        return;
    if (has)
        m_withPreview.insert(downloadId);
    else
        m_withPreview.remove(downloadId);
    emit hasPreviewChanged(downloadId);
}

AbstractUiDownloadsPreviewsInfos::~AbstractUiDownloadsPreviewsInfos() = default;

AbstractUiDownloadPreviewInfo* AbstractUiDownloadsPreviewsInfos::preview(qint64 downloadId)
{
    return new AbstractUiDownloadPreviewInfo(downloadId, m_icons, m_previewsInfosKeeper, m_infosKeeper, nullptr);
}
