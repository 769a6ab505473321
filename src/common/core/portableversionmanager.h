#pragma once

#include <QDir>
#include <QObject>
#include <QSharedPointer>

class PortablePathsMapper;

// Installed or portable: a folder "portabledata" beside the program makes
// the run portable; a self-test run is portable on its own folder.
class PortableVersionManager : public QObject
{
    Q_OBJECT
public:
    // The program folder is the running executable's.
    explicit PortableVersionManager(const QString& dataPath, QObject* parent = nullptr);
    PortableVersionManager(const QDir& appDir, const QString& dataPath, QObject* parent = nullptr);

    bool isPortable() const { return m_isPortable; }
    QDir appDir() const { return m_appDir; }
    QDir portableDataDir() const { return m_portableDataDir; }
    QSharedPointer<PortablePathsMapper> pathsMapper() const { return m_pathsMapper; }

private:
    bool m_isPortable = false;
    QDir m_appDir;
    QDir m_portableDataDir;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
};
