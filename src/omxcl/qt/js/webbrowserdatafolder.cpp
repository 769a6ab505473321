/*
 * Turns a numeric browser kind into a folder path: kind 1 lies directly under the home folder, the
 * others handled here share the generic config location and differ only in their suffix.
 */
#include "qt/js/webbrowserdatafolder.h"

#include <QDir>
#include <QStandardPaths>

QByteArray webBrowserDataFolder(int knownWebBrowser)
{
    if (knownWebBrowser == 1) {
        const QString home = QDir::homePath();
        return home.isEmpty() ? QByteArray() : (home + QStringLiteral("/.mozilla/firefox")).toUtf8();
    }
    const char* suffix = nullptr;
    switch (knownWebBrowser) {
    case 2: suffix = "google-chrome"; break;
    case 6: suffix = "microsoft-edge"; break;
    case 7: suffix = "vivaldi"; break;
    case 8: suffix = "BraveSoftware/Brave-Browser"; break;
    default: return {};
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without this check the result would start at the file system root, as in "/vivaldi".
    if (config.isEmpty())
        return {};
    return (config + QLatin1Char('/') + QLatin1String(suffix)).toUtf8();
}
