#pragma once

#include <QSharedPointer>
#include <QString>
#include <QUrl>

// What the system's shell does for revealing files; swapped out by tests.
class QtAbstractFileOpener
{
public:
    virtual ~QtAbstractFileOpener() = default;

    // Shows the folder of an existing file with the file selected.
    virtual bool showFileInFolder(const QString& filePath) = 0;
    virtual bool openFolder(const QString& folderPath) = 0;
    // Opens a file or folder URL with the application the desktop associates with it.
    virtual bool openUrl(const QUrl& url) = 0;

    // The opener the reveal functions use; the Linux one unless replaced.
    static QSharedPointer<QtAbstractFileOpener> instance();
    static void setInstance(QSharedPointer<QtAbstractFileOpener> opener);
};
