/*
 * Passes folders, files and URLs to the shared QtAbstractFileOpener instance and hands back
 * whether it succeeded. Showing a file falls back to opening its folder if the opener cannot
 * select it.
 */
#include "qt/misc/qtrevealfile.h"

#include "qt/misc/qtabstractfileopener.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool openFolder(const QString& path)
{
    return QtAbstractFileOpener::instance()->openFolder(QDir::fromNativeSeparators(path));
}

bool openFolderAndSelectFile(const QString& path, bool openFolderWhenFileMissing)
{
    const QFileInfo info(path);
    // With the flag off, a missing file still goes to the opener below.
    if (openFolderWhenFileMissing && !info.exists()) {
        const QDir folder = info.absoluteDir();
        return folder.exists() && openFolder(folder.absolutePath());
    }
    auto opener = QtAbstractFileOpener::instance();
    if (opener->showFileInFolder(info.absoluteFilePath()))
        return true;
    // No file manager answered: at least the folder.
    const QDir folder = info.absoluteDir();
    return folder.exists() && opener->openFolder(folder.absolutePath());
}

bool openLocalPath(const QString& path)
{
    const QString slashed = QDir::fromNativeSeparators(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (slashed.isEmpty())
        return false;
    const QUrl url = slashed.startsWith(QLatin1String("//")) ? QUrl(QLatin1String("file:") + slashed)
                                                             : QUrl::fromLocalFile(slashed);
    return QtAbstractFileOpener::instance()->openUrl(url);
}
