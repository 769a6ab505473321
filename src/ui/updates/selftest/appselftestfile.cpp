/*
 * Works out the self-test file's address from a server that the settings may replace.
 */
#include "appselftestfile.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const char* const BuiltInSelfTestFileServer = "https://veltrane.org/";
}

QUrl AppSelfTestFile::parseServer(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Without the added scheme, "host:8080" would be read as a scheme named "host".
    QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // The closing slash lets url() append its path directly: "/files" becomes "/files/".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

QUrl AppSelfTestFile::serverUrl(const QString& settingsFile)
{
    QUrl url;
    if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile))
        url = parseServer(QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(SettingsKey)).toString());
    // A missing file, a missing key and an unusable value all lead to the built-in server.
    return url.isEmpty() ? QUrl(QString::fromLatin1(BuiltInSelfTestFileServer)) : url;
}

QUrl AppSelfTestFile::url(const QString& settingsFile)
{
    QUrl url = serverUrl(settingsFile);
    url.setPath(url.path() + QLatin1String(Path));
    return url;
}
