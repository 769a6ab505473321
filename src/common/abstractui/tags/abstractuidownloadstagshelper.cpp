/*
 * Makes a separate tags helper for each request, all of them sharing one tags manager.
 */
#include "tags/abstractuidownloadstagshelper.h"

#include "tags/abstractuidownloadtagshelper.h"

#include <utility>

AbstractUiDownloadsTagsHelper::AbstractUiDownloadsTagsHelper(
    QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager, QObject* parent)
    : QObject(parent), m_tagsManager(std::move(tagsManager))
{
}

AbstractUiDownloadsTagsHelper::~AbstractUiDownloadsTagsHelper() = default;

AbstractUiDownloadTagsHelper* AbstractUiDownloadsTagsHelper::helper(double downloadId)
{
    // The null parent lets the QML engine take ownership of the returned object and collect it.
    return new AbstractUiDownloadTagsHelper(qint64(downloadId), m_tagsManager, nullptr);
}
