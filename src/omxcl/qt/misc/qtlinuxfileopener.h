#pragma once

#include "qt/misc/qtabstractfileopener.h"

// The file manager's D-Bus ShowItems, and xdg-open for folders and files.
class QtLinuxFileOpener : public QtAbstractFileOpener
{
public:
    bool showFileInFolder(const QString& filePath) override;
    bool openFolder(const QString& folderPath) override;
    bool openUrl(const QUrl& url) override;
};
