/*
 * Turns a manifest's script entries into local-file URLs, in the manifest's order, and gives up
 * the whole list at the first entry it refuses. An entry is checked by its form as a relative URL,
 * then by the path it resolves to, then, if something exists there, by where links lead.
 */
#include "jsplugincodeurls.h"

#include "jsplugininfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool jsPluginPathInside(const QString& path, const QString& folder)
{
    // The slash keeps "/p/ab/x.js" from counting as inside "/p/a". The folder itself does not
    // count as inside either.
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

AbstractError jsPluginRefusedEntry(const QString& entry, int line)
{
    return genericError(9, "jsplugincodeurls," + std::to_string(line),
                        QStringLiteral("script \"%1\" is not a file inside the plug-in folder").arg(entry).toStdString());
}

} // namespace

QList<QUrl> jsPluginCodeUrls(const JsPluginInfo& plugin, AbstractError* error)
{
    *error = AbstractError();
    QString root = plugin.path();
    // Resolving replaces whatever follows the last slash: "a.js" against "/p/x" would give
    // "/p/a.js", against "/p/x/" it gives "/p/x/a.js".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QUrl base = QUrl::fromLocalFile(root);
    const QString cleanRoot = QDir::cleanPath(root);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();

    QList<QUrl> urls;
    for (const QString& entry : plugin.scripts()) {
        const QUrl relative(entry, QUrl::TolerantMode);
        if (entry.isEmpty() || !relative.isValid() || !relative.isRelative() || entry.startsWith(QLatin1Char('/'))
            || !relative.host().isEmpty()) {
            *error = jsPluginRefusedEntry(entry, __LINE__);
            return {};
        }
        const QUrl url = base.resolved(relative);
        // Parent steps are folded before the comparison: "js/../../b.js" under "/p/x/" becomes
        // "/p/b.js" and is refused.
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!url.isLocalFile() || !jsPluginPathInside(path, cleanRoot)) {
            *error = jsPluginRefusedEntry(entry, __LINE__);
            return {};
        }
        // A missing file is the code provider's read error; one that exists must
        // not lead out of the folder through a link.
        const QFileInfo file(path);
        // exists() is false for a link whose target is missing, so isSymLink brings that case in;
        // its canonical path is empty and the entry is refused.
        if (file.exists() || file.isSymLink()) {
            const QString canonical = file.canonicalFilePath();
            if (canonical.isEmpty() || canonicalRoot.isEmpty() || !jsPluginPathInside(canonical, canonicalRoot)) {
                *error = jsPluginRefusedEntry(entry, __LINE__);
                return {};
            }
        }
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}
