#pragma once

#include "abstractbridgefiles.h"

// The file operations on the real file system, through lstat, unlink, rmdir
// and renameat2 (no replace), so that no link is ever followed.
class LinuxBridgeFiles : public AbstractBridgeFiles
{
public:
    bool exists(const QString& path) const override;
    bool isFolder(const QString& path) const override;
    bool removeFile(const QString& path) override;
    bool removeFolder(const QString& path) override;
    bool rename(const QString& from, const QString& to) override;
    bool copyFile(const QString& from, const QString& to) override;
    QList<Entry> entries(const QString& folder) const override;
};
