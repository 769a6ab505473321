/*
 * Decides once, at construction, whether the run is portable and which data folder goes with it,
 * then gives the paths mapper the same answer. Later changes on disk do not alter it.
 */
#include "portableversionmanager.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "qt/misc/portablepathsmapper.h"

PortableVersionManager::PortableVersionManager(const QString& dataPath, QObject* parent)
    : PortableVersionManager(QDir(QCoreApplication::applicationDirPath()), dataPath, parent)
{
}

PortableVersionManager::PortableVersionManager(const QDir& appDir, const QString& dataPath, QObject* parent)
    : QObject(parent), m_appDir(appDir)
{
    if (dataPath.isEmpty()) {
        const QString path = m_appDir.absoluteFilePath(QStringLiteral("portabledata"));
        m_portableDataDir = QDir(path);
        // False for a missing path and for a plain file of that name.
        m_isPortable = QFileInfo(path).isDir();
    } else {
        m_portableDataDir = QDir(dataPath);
        // A given folder counts as portable even before it exists.
        m_isPortable = true;
    }
    m_pathsMapper = QSharedPointer<PortablePathsMapper>::create(m_isPortable);
}
