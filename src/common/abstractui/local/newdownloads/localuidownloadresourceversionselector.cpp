/*
 * Presents the versions of one resource to the user interface by index, reading them from a proxy
 * around the engine's selector. The constructor makes the proxy; for a null selector it stays
 * null, so reads give neutral values and writes do nothing. Getters that take an index check it
 * with isValidIndex() first, so an outdated index gives a default instead of an out-of-range
 * access. A change of the selected version comes back as the proxy's signal, re-emitted as this
 * class's own.
 */
#include "localuidownloadresourceversionselector.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/videoresolutionlabel.h"
#include "newdownloads/abstractdownloadresourceversionselectormtproxy.h"

LocalUiDownloadResourceVersionSelector::LocalUiDownloadResourceVersionSelector(
    QSharedPointer<AbstractDownloadResourceVersionSelector> selector, QObject* parent)
    : AbstractUiDownloadResourceVersionSelector(parent)
{
    if (!selector)
        return;
    // The proxy gets no parent, since a QObject cannot have a parent that lives in another thread;
    // the destructor disposes of it instead.
    m_versionsProxy = trackQObject(new AbstractDownloadResourceVersionSelectorMtProxy(std::move(selector)));
    connect(m_versionsProxy, &AbstractDownloadResourceVersionSelectorMtProxy::selectedVersionChanged, this,
            &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged);
}

LocalUiDownloadResourceVersionSelector::~LocalUiDownloadResourceVersionSelector()
{
    // The proxy lives in the engine selector's thread: it goes there.
    if (m_versionsProxy) {
        m_versionsProxy->setParent(nullptr);
        m_versionsProxy->deleteLater();
    }
}

// With three versions, 0 to 2 pass while -1 and 3 fail. Without a proxy no index is valid.
bool LocalUiDownloadResourceVersionSelector::isValidIndex(int index) const
{
    return m_versionsProxy && index >= 0 && index < m_versionsProxy->versions().size();
}

int LocalUiDownloadResourceVersionSelector::versionCount()
{
    return m_versionsProxy ? int(m_versionsProxy->versions().size()) : 0;
}

AbstractDownloadsUi::FileType LocalUiDownloadResourceVersionSelector::fileType(int index)
{
    if (!isValidIndex(index))
        return AbstractDownloadsUi::UnknownFile;
    return AbstractDownloadsUi::FileType(m_versionsProxy->versions().at(index).file.details->type);
}

QString LocalUiDownloadResourceVersionSelector::format(int index)
{
    return isValidIndex(index) ? m_versionsProxy->versions().at(index).file.details->format : QString();
}

QString LocalUiDownloadResourceVersionSelector::quality(int index)
{
    if (!isValidIndex(index))
        return {};
    const AbstractFileDetails& details = m_versionsProxy->versions().at(index).file.details;
    // Only videos have a resolution to label; other files give an empty quality.
    if (details.type != AbstractDownloadsUi::VideoFile)
        return {};
    return videoResolutionLabel(details.width, details.height);
}

qlonglong LocalUiDownloadResourceVersionSelector::size(int index)
{
    // The -1 for an invalid index cannot be mistaken for the size of an empty file, which is 0.
    return isValidIndex(index) ? m_versionsProxy->versions().at(index).totalSize() : -1;
}

QString LocalUiDownloadResourceVersionSelector::language(int index)
{
    return isValidIndex(index) ? m_versionsProxy->versions().at(index).file.details->language : QString();
}

int LocalUiDownloadResourceVersionSelector::fps(int index)
{
    return isValidIndex(index) ? m_versionsProxy->versions().at(index).file.details->fps : 0;
}

int LocalUiDownloadResourceVersionSelector::selectedVersion()
{
    // The -1 given without a proxy fails isValidIndex(), so passing it on to versionOptions()
    // yields no options.
    return m_versionsProxy ? m_versionsProxy->selectedVersion() : -1;
}

void LocalUiDownloadResourceVersionSelector::setSelectedVersion(int index)
{
    // Nothing is emitted here: selectedVersionChanged follows only when the proxy reports the
    // change.
    if (m_versionsProxy)
        m_versionsProxy->setSelectedVersion(index);
}

// Options are added only for what the version really states. A video of height 720 with a format
// and a language gives four entries; an audio file with a format but no language gives two, type
// and format.
QHash<int, QVariant> LocalUiDownloadResourceVersionSelector::versionOptions(int index) const
{
    QHash<int, QVariant> options;
    if (!isValidIndex(index))
        return options;
    const AbstractFileDetails& details = m_versionsProxy->versions().at(index).file.details;
    options.insert(int(AbstractDownloadOption::PreferredFileType), details.type);
    if (!details.format.isEmpty())
        options.insert(int(AbstractDownloadOption::PreferredFileFormat), details.format);
    if (details.type == AbstractDownloadsUi::VideoFile)
        options.insert(int(AbstractDownloadOption::PreferredVideoHeight), details.height);
    if (!details.language.isEmpty())
        options.insert(int(AbstractDownloadOption::PreferredLanguageCode), details.language);
    return options;
}
