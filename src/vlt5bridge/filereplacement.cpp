/*
 * Puts the own executable at a path, moving a file that cannot be deleted to a numbered name
 * beside it.
 */
#include "filereplacement.h"

#include "abstractbridgefiles.h"

QString hotReplacedName(const AbstractBridgeFiles& files, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString base = path.left(slash + 1) + QStringLiteral("hotreplaced_") + path.mid(slash + 1);
    // For "/a/b" the first try is "/a/hotreplaced_b.0.bak", then "/a/hotreplaced_b.1.bak" if that
    // exists.
    for (quint64 n = 0;; ++n) {
        const QString candidate = base + QLatin1Char('.') + QString::number(n) + QStringLiteral(".bak");
        if (!files.exists(candidate))
            return candidate;
    }
}

bool replaceFileWithSelf(AbstractBridgeFiles& files, const QString& path, const QString& ownExecutable)
{
    if (path.isEmpty() || ownExecutable.isEmpty())
        return false;
    // Must come before the copy, since copyFile itself would replace an existing target.
    if (files.exists(path) && !files.removeFile(path)) {
        const QString aside = hotReplacedName(files, path);
        if (aside.isEmpty() || !files.rename(path, aside))
            return false;
    }
    return files.copyFile(ownExecutable, path);
}
