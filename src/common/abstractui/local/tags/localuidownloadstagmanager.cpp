/*
 * Holds a copy of one tag's name, colour, downloads and defaults, so getters answer without asking
 * the engine. A setter changes the copy, stores it in the engine and then signals. The update
 * methods go the other way: they read the engine again, overwrite the copy and signal what
 * differs. As both sides compare first, a setter's change that comes back unaltered is not
 * signalled twice.
 */
#include "tags/localuidownloadstagmanager.h"

#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"

#include <QDir>
#include <algorithm>

// The base is built before the pointers are moved, so tags is still set when asked for the
// read-only flag.
LocalUiDownloadsTagManager::LocalUiDownloadsTagManager(int id, QSharedPointer<AbstractDownloadsTagsManager> tags,
                                                       QSharedPointer<DownloadsTagsDetailsKeeper> details,
                                                       QObject* parent)
    : AbstractUiDownloadsTagManager(id, tags->isTagReadOnly(id), parent), m_tags(std::move(tags)),
      m_details(std::move(details))
{
    // These calls fill the copy; their signals reach nobody, as nothing can be connected yet.
    updateInfo();
    updateDownloadsIds();
    updateDetails();
}

LocalUiDownloadsTagManager::~LocalUiDownloadsTagManager() = default;

QString LocalUiDownloadsTagManager::name() const
{
    return m_name;
}

void LocalUiDownloadsTagManager::setName(QString name)
{
    // The engine keeps built-in tags as they are; showing the name would lie.
    if (readOnly() || name == m_name)
        return;
    // The copy changes first, so an update the engine triggers during storeInfo already finds the
    // new name.
    m_name = std::move(name);
    storeInfo();
    emit nameChanged();
}

QColor LocalUiDownloadsTagManager::color() const
{
    return m_color.isEmpty() ? QColor() : QColor(m_color);
}

void LocalUiDownloadsTagManager::setColor(QColor color)
{
    // The text is #rrggbb without alpha: red is kept as "#ff0000", and colours that differ in
    // alpha alone count as equal.
    const QString text = color.name();
    if (readOnly() || text == m_color)
        return;
    m_color = text;
    storeInfo();
    emit colorChanged();
}

QList<double> LocalUiDownloadsTagManager::downloadsIds() const
{
    return m_downloadsIds;
}

QStringList LocalUiDownloadsTagManager::defaultExtensions() const
{
    return m_defaultExtensions;
}

void LocalUiDownloadsTagManager::setDefaultExtensions(QStringList extensions)
{
    // Sorted so that order does not count: {zip, 7z} becomes {7z, zip}, and the same entries in
    // another order are no change.
    std::sort(extensions.begin(), extensions.end());
    if (extensions == m_defaultExtensions)
        return;
    m_defaultExtensions = std::move(extensions);
    storeDetails();
    emit defaultExtensionsChanged();
}

QString LocalUiDownloadsTagManager::defaultDownloadFolder() const
{
    return m_defaultDownloadFolder;
}

void LocalUiDownloadsTagManager::setDefaultDownloadFolder(QString folder)
{
    // fromNativeSeparators converts backslashes on Windows alone; the replace covers other
    // systems, so D:\Files\Music becomes D:/Files/Music on all of them.
    folder = QDir::fromNativeSeparators(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder == m_defaultDownloadFolder)
        return;
    m_defaultDownloadFolder = std::move(folder);
    storeDetails();
    emit defaultDownloadFolderChanged();
}

void LocalUiDownloadsTagManager::storeInfo()
{
    m_tags->changeTag(id(), QtTagInfo{m_name, m_color});
}

void LocalUiDownloadsTagManager::storeDetails()
{
    m_details->setDetails(id(), DownloadsTagDetails{m_defaultExtensions, m_defaultDownloadFolder});
}

void LocalUiDownloadsTagManager::updateInfo()
{
    const QtTagInfo info = m_tags->tag(id());
    const bool nameDiffers = info.name != m_name;
    const bool colorDiffers = info.color != m_color;
    // Both are set before either signal, so a slot on nameChanged reads the new colour too.
    m_name = info.name;
    m_color = info.color;
    if (nameDiffers)
        emit nameChanged();
    if (colorDiffers)
        emit colorChanged();
}

void LocalUiDownloadsTagManager::updateDownloadsIds()
{
    QList<double> ids;
    // Doubles hold whole numbers exactly up to 2^53. The comparison below heeds order, so the same
    // ids in another order count as a change.
    for (qint64 downloadId : m_tags->downloadsIdsWithTag(id()))
        ids.append(double(downloadId));
    if (ids == m_downloadsIds)
        return;
    m_downloadsIds = std::move(ids);
    emit downloadsIdsChanged();
}

bool LocalUiDownloadsTagManager::updateDetails()
{
    const DownloadsTagDetails details = m_details->details(id());
    const bool extensionsDiffer = details.defaultExtensions != m_defaultExtensions;
    const bool folderDiffers = details.defaultDownloadFolder != m_defaultDownloadFolder;
    m_defaultExtensions = details.defaultExtensions;
    m_defaultDownloadFolder = details.defaultDownloadFolder;
    if (extensionsDiffer)
        emit defaultExtensionsChanged();
    if (folderDiffers)
        emit defaultDownloadFolderChanged();
    // Lets the caller decide whether to announce a change of the tag as a whole.
    return extensionsDiffer || folderDiffers;
}
