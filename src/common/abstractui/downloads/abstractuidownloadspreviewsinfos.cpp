/*
 * Keeps the ids of downloads with a small preview in a set, so that hasPreview() answers without
 * asking the keeper. The set is filled at construction and after a reset, then corrected by the
 * changed and removed signals. hasPreviewChanged() is emitted after the set is updated, so a
 * listener that calls hasPreview() gets the new answer. preview() works apart from the set and
 * makes a fresh object.
 */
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
    // Without this keeper the set stays empty, and hasPreview() is false for every id.
    if (!m_previewsInfosKeeper)
        return;
    // The records may change on another thread; the set is only read here.
    auto* keeper = m_previewsInfosKeeper.data();
    // Passing this as context makes the lambdas run in this object's thread and ends the
    // connections when it is destroyed.
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::reseted, this, [this]() {
        reloadWithPreview();
        emit hasPreviewChanged(-1);
    });
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::changed, this,
            [this](const QList<qint64>& ids) { recheck(ids); });
    // remove() is true only for an id that was in the set, so a download without a small preview,
    // or one listed twice, causes no extra signal.
    connect(keeper, &AbstractDownloadsPreviewsInfosKeeper::removed, this, [this](const QList<qint64>& ids) {
        for (qint64 id : ids)
            if (m_withPreview.remove(id))
                emit hasPreviewChanged(id);
    });
    reloadWithPreview();
}

void AbstractUiDownloadsPreviewsInfos::reloadWithPreview()
{
    // Cleared first, since readAll() only inserts and ids that lost their preview would otherwise
    // remain.
    m_withPreview.clear();
    m_previewsInfosKeeper->readAll([this](qint64 id, const AbstractDownloadPreviewsInfo& info) {
        if (info.smallPreviewId != -1)
            m_withPreview.insert(id);
    });
}

void AbstractUiDownloadsPreviewsInfos::recheck(const QList<qint64>& downloadIds)
{
    // Collects the ids whose state flips. With 4 in the set and both 4 and 9 now having a small
    // preview, only 9 is inserted and signalled.
    QList<qint64> turned;
    m_previewsInfosKeeper->readEach(downloadIds, [&](qint64 id, const AbstractDownloadPreviewsInfo& info) {
        const bool has = info.smallPreviewId != -1;
        if (has == m_withPreview.contains(id))
            return;
        if (has)
            m_withPreview.insert(id);
        else
            m_withPreview.remove(id);
        turned.append(id);
    });
    // Outside the keeper's mutex: a listener may read the records.
    for (qint64 id : std::as_const(turned))
        emit hasPreviewChanged(id);
}

AbstractUiDownloadsPreviewsInfos::~AbstractUiDownloadsPreviewsInfos() = default;

AbstractUiDownloadPreviewInfo* AbstractUiDownloadsPreviewsInfos::preview(qint64 downloadId)
{
    // No parent, so the QML engine owns the object when QML calls this; it shares the icons and
    // both keepers.
    return new AbstractUiDownloadPreviewInfo(downloadId, m_icons, m_previewsInfosKeeper, m_infosKeeper, nullptr);
}
