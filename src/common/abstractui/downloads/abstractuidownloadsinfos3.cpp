/*
 * Creates a converted-files object per request, each holding its own share of the same keeper.
 */
#include "downloads/abstractuidownloadsinfos3.h"

#include "downloads/abstractuidownloadinfo3.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

AbstractUiDownloadsInfos3::AbstractUiDownloadsInfos3(QSharedPointer<AbstractDownloadsInfos3Keeper> keeper,
                                                     QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper))
{
}

AbstractUiDownloadsInfos3::~AbstractUiDownloadsInfos3() = default;

AbstractUiDownloadInfo3* AbstractUiDownloadsInfos3::info(qint64 id)
{
    // Having no parent, the object passes to the QML engine when QML makes the call; a C++ caller
    // must delete it.
    return new AbstractUiDownloadInfo3(id, m_keeper, nullptr);
}
