#pragma once

#include <QObject>
#include <QStringList>

// Tells that names changed (created, deleted, renamed) somewhere below a watched folder.
class AbstractFileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A watch on a folder covers its whole subtree.
    virtual bool watchesSubfolders() const = 0;
    // Only a few watches are affordable.
    virtual bool limitsWatchedPaths() const = 0;
    // The folder to watch so that both paths are covered; empty when none
    // (different storages, or only the storage root with excludeStorageRoot).
    virtual QString commonParentFolder(const QString& path1, const QString& path2, bool excludeStorageRoot) const;

    // The names the folder watcher of the storages layer uses.
    bool watchesSubtrees() const { return watchesSubfolders(); }
    bool isLimited() const { return limitsWatchedPaths(); }
    QString commonWatchedFolder(const QString& existingPath, const QString& newPath, bool excludeStorageRoot) const
    {
        return commonParentFolder(existingPath, newPath, excludeStorageRoot);
    }

signals:
    void changed(QString path);
    void pathRemoved(QString path);

public slots:
    virtual void addPath(QString path) = 0;
    virtual void addPaths(QStringList paths) = 0;
    virtual void removePath(QString path) = 0;
    virtual void removePaths(QStringList paths) = 0;
};
