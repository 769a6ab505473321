/*
 * Builds service addresses from a base address that comes from an INI file or, failing that, from
 * the VLT_SERVICES_BASE_URL build setting. One process-wide record, guarded by a mutex, keeps the
 * file's path and the text read from it. The file is read on first use and again only after
 * setSettingsFilePath names another path. baseUrl checks the text on each call, url extends the
 * result with a path, and appendQuery adds to a finished URL.
 */
#include "appservicesaddress.h"

#include "appcoreconfig.h"
#include "portableversionmanager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

namespace {

struct ServicesAddressSetting
{
    QMutex mutex;
    QString path;
    bool read = false;
    QString value;
};

ServicesAddressSetting& servicesAddressSetting()
{
    static ServicesAddressSetting setting;
    return setting;
}

QString defaultServicesSettingsPath()
{
    // Folder names come from the application object.
    if (!QCoreApplication::instance())
        return QString();
    const AppCoreConfig config(QSharedPointer<QtAppConfigBase>::create(),
                               QSharedPointer<PortableVersionManager>::create(QString()));
    return config.localDataDir().filePath(QStringLiteral("settings.ini"));
}

// The setting's text; empty when no file or no key.
QString configuredServicesBaseUrl()
{
    ServicesAddressSetting& s = servicesAddressSetting();
    const QMutexLocker lock(&s.mutex);
    if (!s.read) {
        // Set before the read, so a missing file or key is remembered too and not looked up again
        // for each address.
        s.read = true;
        if (s.path.isEmpty())
            s.path = defaultServicesSettingsPath();
        if (!s.path.isEmpty() && QFileInfo::exists(s.path))
            s.value = QSettings(s.path, QSettings::IniFormat)
                          .value(QLatin1String(AppServicesAddress::SettingsKey))
                          .toString()
                          .trimmed();
    }
    return s.value;
}

} // namespace

void AppServicesAddress::setSettingsFilePath(const QString& path)
{
    ServicesAddressSetting& s = servicesAddressSetting();
    const QMutexLocker lock(&s.mutex);
    if (s.read && s.path == path)
        return;
    s.path = path;
    s.read = false;
    s.value.clear();
}

QUrl AppServicesAddress::baseUrl()
{
    const QString configured = configuredServicesBaseUrl();
    if (!configured.isEmpty()) {
        const QUrl url(configured, QUrl::StrictMode);
        // Scheme and host are both required: "myhost/x" parses as a mere path and so falls back to
        // the built-in address.
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            return url;
    }
    return builtInBaseUrl();
}

QUrl AppServicesAddress::builtInBaseUrl()
{
    return QUrl(QStringLiteral(VLT_SERVICES_BASE_URL), QUrl::StrictMode);
}

QUrl AppServicesAddress::url(const QString& path)
{
    QUrl u = baseUrl();
    QString p = u.path();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    // Base path "/api" and "support.htm" give "/api/support.htm"; without the added slash it would
    // be "/apisupport.htm".
    u.setPath(p + path);
    return u;
}

void AppServicesAddress::appendQuery(QUrl& url, const QString& query)
{
    if (query.isEmpty())
        return;
    // Fully encoded, so an escaped "&" inside an existing value does not become a separator when
    // the text is set again.
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery(existing.isEmpty() ? query : existing + QLatin1Char('&') + query, QUrl::StrictMode);
}
