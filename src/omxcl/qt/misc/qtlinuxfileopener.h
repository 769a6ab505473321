#pragma once

#include "qt/misc/qtabstractfileopener.h"

// The file manager's D-Bus ShowItems, and xdg-open for folders.
class QtLinuxFileOpener : public QtAbstractFileOpener
{
public:
    bool showFileInFolder(const QString& filePath) override;
    bool openFolder(const QString& folderPath) override;
};
