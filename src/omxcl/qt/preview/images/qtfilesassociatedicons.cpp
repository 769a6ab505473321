/*
 * Maps file names to type ids and ids to icons, filling its tables on demand. typeId() tries the
 * suffix, then the MIME type, and only for a new type searches an icon and hands out the next id;
 * icon() reads what typeId() has stored.
 */
#include "qt/preview/images/qtfilesassociatedicons.h"

#include "fs/qt/utils.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

QtFilesAssociatedIcons::QtFilesAssociatedIcons(QSharedPointer<QMimeDatabase> mimeDatabase,
                                               QSharedPointer<QAbstractFileIconProvider> iconProvider,
                                               QObject* parent)
    : QObject(parent), m_mimeDatabase(std::move(mimeDatabase)), m_iconProvider(std::move(iconProvider))
{
}

QtFilesAssociatedIcons::~QtFilesAssociatedIcons() = default;

int QtFilesAssociatedIcons::typeId(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz", so it shares the id of "b.gz", whichever came first. Names without a
    // dot share the empty suffix.
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    const auto bySuffix = m_idsBySuffix.constFind(suffix);
    if (bySuffix != m_idsBySuffix.cend())
        return *bySuffix;

    const QMimeType mimeType = m_mimeDatabase->mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const auto byMimeType = m_idsByMimeType.constFind(mimeType.name());
    if (byMimeType != m_idsByMimeType.cend()) {
        // Remembered, so that the next name with this suffix skips the MIME lookup.
        m_idsBySuffix.insert(suffix, *byMimeType);
        return *byMimeType;
    }

    // From the specific to the general: the type's own theme icon, its generic one, then the
    // provider's.
    QIcon icon = QIcon::fromTheme(mimeType.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mimeType.genericIconName());
    if (icon.isNull() && m_iconProvider)
        icon = m_iconProvider->icon(QFileInfo(name));
    const int id = m_nextTypeId++;
    m_idsBySuffix.insert(suffix, id);
    m_idsByMimeType.insert(mimeType.name(), id);
    // A null icon is stored as well; the type keeps its id and is not searched again.
    m_icons.insert(id, icon);
    return id;
}

QIcon QtFilesAssociatedIcons::icon(int typeId) const
{
    return m_icons.value(typeId);
}
