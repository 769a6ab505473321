#pragma once

#include "qt/misc/qtabstractfileopener.h"

#include <QStringList>

// Records what would have been shown or opened, and launches nothing.
class RecordingFileOpener : public QtAbstractFileOpener
{
public:
    bool showFileInFolder(const QString& filePath) override
    {
        calls << "show " + filePath;
        return showWorks;
    }
    bool openFolder(const QString& folderPath) override
    {
        calls << "open " + folderPath;
        return openWorks;
    }
    bool openUrl(const QUrl& url) override
    {
        calls << "url " + url.toString();
        return urlWorks;
    }

    bool showWorks = true;
    bool openWorks = true;
    bool urlWorks = true;
    QStringList calls;
};
