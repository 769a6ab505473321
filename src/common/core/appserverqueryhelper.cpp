/*
 * Builds the query text that describes this installation, the support page address that carries
 * it, and image sizes scaled to the screen. commonQuery() joins the requested groups of
 * parameters, and supportUrl() extends the full set with the details of one request. Values are
 * read from the shared services at each call, so the text follows their current state. Those
 * services may be null, and a neutral value or an omitted parameter then takes their place.
 */
#include "appserverqueryhelper.h"

#include <QLocale>
#include <QSysInfo>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appcoreinitstates.h"
#include "applocalizationmanager.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appservicesaddress.h"
#include "appsettings.h"
#include "appuuidmanager.h"
#include "appversion.h"
#include "qt/misc/os/omxlinuxosversion.h"

namespace {

QString queryEncoded(const QString& text)
{
    // Percent encoding leaves only ASCII, so the Latin-1 conversion loses nothing. It also escapes
    // "&" and "=", which keeps a value from being read as further parameters.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString queryBase64(const QString& text)
{
    // Base64 may contain "+", "/" and "=", so its output still needs percent encoding.
    return queryEncoded(QString::fromLatin1(text.toUtf8().toBase64()));
}

int querySettingInt(const QtAppAbstractSettingsManager* settings, AppSettings::Setting s)
{
    // No settings manager, an absent value and text that is no number all read as 0.
    return settings ? settings->value(AppSettings::settingName(s)).toInt(nullptr, 10) : 0;
}

} // namespace

AppServerQueryHelper::AppServerQueryHelper(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                           QSharedPointer<AppMiscData> miscData,
                                           QSharedPointer<AppQSettings> iniSettings,
                                           QSharedPointer<AppCoreInitStates> initStates,
                                           QSharedPointer<AppUuidManager> uuidManager)
    : m_settings(std::move(settings)), m_miscData(std::move(miscData)), m_iniSettings(std::move(iniSettings)),
      m_initStates(std::move(initStates)), m_uuidManager(std::move(uuidManager))
{
}

void AppServerQueryHelper::setLocalizationManager(const QWeakPointer<AppLocalizationManager>& manager)
{
    // Held weakly, so this helper does not prolong the manager's life. Until it is set, and after
    // it is gone, commonQuery() leaves out app_locale.
    m_localizationManager = manager;
}

// The bits of parts choose the groups; their order in the text is fixed as uuid, locale, system.
// With no known bit set the result is empty.
QString AppServerQueryHelper::commonQuery(int parts) const
{
    const QString uuid = m_uuidManager ? m_uuidManager->uuid() : QString();
    QString q;
    // Puts the separator before each group but the first, so the text neither starts nor ends with
    // "&". Within a group the pieces bring their own.
    const auto part = [&q](const QString& text) {
        if (!q.isEmpty())
            q += QLatin1Char('&');
        q += text;
    };
    // The parameter is present even when the uuid is empty.
    if (parts & QueryPartUuid)
        part(QStringLiteral("uuid=") + queryEncoded(uuid));
    if (parts & QueryPartLocale) {
        QString locale = QStringLiteral("locale=") + queryEncoded(QLocale::system().name());
        if (const auto manager = m_localizationManager.toStrongRef())
            locale += QStringLiteral("&app_locale=") + queryEncoded(manager->locale().name());
        part(locale);
    }
    if (parts & QueryPartSystem) {
        QString s = QStringLiteral("os=") + queryEncoded(QSysInfo::productType());
        s += QStringLiteral("&osversion=") + queryEncoded(linuxVersionString());
        s += QStringLiteral("&osarchitecture=") + queryEncoded(QSysInfo::currentCpuArchitecture());
        s += QStringLiteral("&architecture=") + queryEncoded(QSysInfo::buildCpuArchitecture());
        s += QStringLiteral("&version=") + queryEncoded(appVersionString());
        s += QStringLiteral("&ac=") +
             QString::number(querySettingInt(m_settings.data(), AppSettings::CheckUpdatesAutomatically));
        s += QStringLiteral("&au=") +
             QString::number(querySettingInt(m_settings.data(), AppSettings::InstallUpdatesAutomatically));
        // From here on a parameter appears only when it has something to report; its absence means
        // the normal state.
        if (m_iniSettings && m_iniSettings->testVersion())
            s += QStringLiteral("&testVersion=1");
        const QString uuidState = m_initStates ? m_initStates->uuidState() : QString();
        if (!uuidState.isEmpty())
            s += QStringLiteral("&uuidState64=") + queryBase64(uuidState);
        const QString dbState = m_initStates ? m_initStates->dbInitState() : QString();
        if (!dbState.isEmpty())
            s += QStringLiteral("&dbInitState64=") + queryBase64(dbState);
        const int damage = m_iniSettings ? m_iniSettings->dbDamageCount() : 0;
        if (damage != 0)
            s += QStringLiteral("&dbDamageCount=") + QString::number(damage);
        part(s);
    }
    return q;
}

QUrl AppServerQueryHelper::supportUrl(const QString& origin, const QString& category,
                                      const QString& description) const
{
    // The additions below start with "&" and so rely on this text not being empty.
    QString q = commonQuery(QueryPartAll);
    if (!origin.isEmpty())
        q += QStringLiteral("&origin=") + queryEncoded(origin);
    if (!category.isEmpty())
        q += QStringLiteral("&category=") + queryEncoded(category);
    if (!description.isEmpty())
        q += QStringLiteral("&description64=") + queryBase64(description);
    QUrl url = AppServicesAddress::url(QStringLiteral("support.htm"));
    // A query already in the service address is kept in front. It is taken fully encoded, because
    // it is joined to text that is encoded already, and StrictMode makes setQuery() take the
    // result as it stands.
    const QString own = url.query(QUrl::FullyEncoded);
    url.setQuery(own.isEmpty() ? q : own + QLatin1Char('&') + q, QUrl::StrictMode);
    return url;
}

double AppServerQueryHelper::devicePixelRatio() const
{
    return m_miscData ? m_miscData->devicePixelRatio() : 1.0;
}

QSize AppServerQueryHelper::previewImageSize() const
{
    const double r = devicePixelRatio();
    // The fraction is cut off, not rounded: a ratio of 1.5 gives 504 x 297, and 1.25 gives 420 x
    // 247 from 247.5.
    return QSize(int(r * 336), int(r * 198));
}

QSize AppServerQueryHelper::iconSize() const
{
    // Computed once for both sides, so the icon stays square: a ratio of 1.25 gives 40 x 40.
    const int side = int(devicePixelRatio() * 32);
    return QSize(side, side);
}
