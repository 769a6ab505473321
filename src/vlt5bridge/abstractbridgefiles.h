#pragma once

#include <QList>
#include <QString>

// The file operations of the switch helper. Links are entries of their own:
// nothing here follows one.
class AbstractBridgeFiles
{
public:
    struct Entry
    {
        QString name;
        bool isFolder = false; // a real folder, never a link to one
    };

    virtual ~AbstractBridgeFiles() = default;

    // Anything at the path, a dangling link included.
    virtual bool exists(const QString& path) const = 0;
    virtual bool isFolder(const QString& path) const = 0;
    // A file or a link; never a folder.
    virtual bool removeFile(const QString& path) = 0;
    // An empty folder only.
    virtual bool removeFolder(const QString& path) = 0;
    // Within one folder; fails when the target exists.
    virtual bool rename(const QString& from, const QString& to) = 0;
    // A byte copy with the source's mode; an existing target is replaced.
    virtual bool copyFile(const QString& from, const QString& to) = 0;
    // The entries of a real folder without "." and ".."; empty when unreadable.
    virtual QList<Entry> entries(const QString& folder) const = 0;
    // A folder and everything below it, links removed as links.
    virtual void removeTree(const QString& path);
};
