/*
 * Replaces a known folder at the start of a path by its macro, and back. Both directions walk
 * m_mappings in the order it was filled and take the first match, so the order of the addMapping()
 * calls decides.
 */
#include "qt/misc/portablepathsmapper.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStorageInfo>

PortablePathsMapper::PortablePathsMapper(bool enabled) : m_enabled(enabled)
{
    addMapping(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QStringLiteral("sysdownloadloc"));
    const QString appDir = QCoreApplication::applicationDirPath();
    // Must come before "appdiskroot": the program's folder lies within its volume, so the root
    // would match first and hide it.
    addMapping(appDir, QStringLiteral("appdir"));
    if (!appDir.isEmpty()) {
        const QStorageInfo volume(appDir);
        if (volume.isValid())
            addMapping(volume.rootPath(), QStringLiteral("appdiskroot"));
    }
}

PortablePathsMapper::PortablePathsMapper(bool enabled, const QList<Mapping>& mappings) : m_enabled(enabled)
{
    for (const Mapping& m : mappings)
        addMapping(m.first, m.second);
}

void PortablePathsMapper::addMapping(QString folder, const QString& macro)
{
    // The tail kept by mid() begins with the slash, so the folder is stored without one: with
    // "/opt/app/", "/opt/app/x" becomes "appdir/x".
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return;
    m_mappings.append({folder, macro});
}

bool PortablePathsMapper::startsWithWhole(const QString& path, const QString& prefix)
{
    if (!path.startsWith(prefix))
        return false;
    // Only whole path components match: "/opt/app" covers itself and "/opt/app/x", but not
    // "/opt/apple".
    return path.size() == prefix.size() || path.at(prefix.size()) == QLatin1Char('/');
}

QString PortablePathsMapper::mapToPortable(const QString& path) const
{
    if (!m_enabled)
        return path;
    for (const Mapping& m : m_mappings) {
        if (startsWithWhole(path, m.first))
            return m.second + path.mid(m.first.size());
    }
    return path;
}

QString PortablePathsMapper::mapFromPortable(const QString& path) const
{
    for (const Mapping& m : m_mappings) {
        if (startsWithWhole(path, m.second))
            return m.first + path.mid(m.second.size());
    }
    return path;
}
