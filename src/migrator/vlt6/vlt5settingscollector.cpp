/*
 * Converts the settings of an old installation into name and value pairs for the current one,
 * along with some values that travel outside the pairs. collect() reads through OldSettings, which
 * turns a stored value into text, and queues the result with append(), which drops empty texts.
 * The pairs come in groups: proxy, updates and interception first, then engine defaults, then the
 * locale and a start-up check, with proxy logins gathered apart from them. Everything ends up in
 * the returned part, and the managers passed in are only read.
 */
#include "vlt5settingscollector.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "qt/misc/portablepathsmapper.h"
#include "settingsmgr.h"
#include "vlt5settings.h"

namespace {

using S = Settings::Setting;

// Holds a reference, not a copy, so the manager must outlive it; collect() keeps it only for the
// length of one call.
struct OldSettings
{
    const SettingsMgr& mgr;
    QVariant value(S s) const { return mgr.value(s); }
    QString text(S s) const { return value(s).toString(); }
    // The result is never empty, so append() keeps a switched-off flag as "0" instead of dropping
    // it.
    QString flag(S s) const { return value(s).toBool() ? QStringLiteral("1") : QStringLiteral("0"); }
    int integer(S s) const { return value(s).toInt(); }
    // A port of 0 (or no number) is not written.
    QString port(S s) const { return integer(s) != 0 ? text(s) : QString(); }
};

// An empty old value adds no pair at all, so the result can't tell an empty setting from a missing
// one.
void append(QtStringsPairVector& to, const QString& name, const QString& value)
{
    if (!value.isEmpty())
        to.append({name, value});
}

} // namespace

QString Vlt5SettingsCollector::mergedList(const QString& a, const QString& b)
{
    // The list keeps the order of first appearance while the set answers the duplicate test. "zip
    // exe" with "exe rar" gives "zip exe rar". The comparison is case-sensitive, so "EXE" and
    // "exe" both stay.
    QStringList items;
    QSet<QString> seen;
    for (const QString& list : {a, b}) {
        for (const QString& item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!seen.contains(item)) {
                seen.insert(item);
                items.append(item);
            }
        }
    }
    return items.join(QLatin1Char(' '));
}

QPair<qint32, qint32> Vlt5SettingsCollector::viewStateChoices(const QString& viewState)
{
    QPair<qint32, qint32> choices{-1, -1};
    if (viewState.isEmpty())
        return choices;
    // Text that is not valid JSON gives an empty object here, so both choices stay -1 without a
    // separate error path.
    const QJsonObject root = QJsonDocument::fromJson(viewState.toUtf8()).object();
    const QJsonObject settings = root.value(QLatin1String("settings")).toObject();
    // The key is tested first because a stored false must become 0, while a missing key must stay
    // -1.
    if (settings.contains(QLatin1String("chooseTheme")))
        choices.first = settings.value(QLatin1String("chooseTheme")).toBool() ? 1 : 0;
    const QJsonObject downloads = root.value(QLatin1String("downloads")).toObject();
    // A value that is present but not a whole number reads as 0, not -1.
    if (downloads.contains(QLatin1String("deleteDialogChoice")))
        choices.second = downloads.value(QLatin1String("deleteDialogChoice")).toInt();
    return choices;
}

Vlt6SettingsPart Vlt5SettingsCollector::collect(const SettingsMgr& mgr, const QtAppAbstractSettingsManager& current,
                                                const QSet<QtNetworkAuthScope>& storedScopes,
                                                const PortablePathsMapper* mapper)
{
    const OldSettings old{mgr};
    Vlt6SettingsPart part;
    part.settings.reserve(110);
    auto& pairs = part.settings;
    using namespace AppSettings;
    // Both lambdas add to the same list and differ only in where the setting's name comes from:
    // this one takes application settings, the later one engine settings.
    const auto app = [&](Setting s, const QString& value) { append(pairs, settingName(s), value); };

    const int proxyType = old.integer(Settings::ProxyType);
    // 0 and 2 keep their number; any other old value becomes 1.
    app(NetworkProxyMode, proxyType == 0 ? QStringLiteral("0") : proxyType == 2 ? QStringLiteral("2") : QStringLiteral("1"));
    app(Http_ProxyHost, old.text(Settings::HttpProxyName));
    app(Http_ProxyPort, old.port(Settings::HttpProxyPort));
    app(Https_ProxyHost, old.text(Settings::HttpsProxyName));
    app(Https_ProxyPort, old.port(Settings::HttpsProxyPort));
    app(Ftp_ProxyHost, old.text(Settings::FtpProxyName));
    app(Ftp_ProxyPort, old.port(Settings::FtpProxyPort));
    app(CheckUpdatesAutomatically, old.flag(Settings::CheckUpdatesAutomatically));
    app(InstallUpdatesAutomatically, old.flag(Settings::InstallUpdatesAutomatically));
    // Two old flags fold into one: the result is "1" when either of them is set.
    app(WbInterceptDownloads, old.value(Settings::MonitorFF).toBool() ? QStringLiteral("1") : old.flag(Settings::MonitorChrome));
    app(WbDontInterceptTooSmallDownloads, old.flag(Settings::MonitorSkipSmallerEnabled));
    const QString tooSmall = old.text(Settings::MonitorSkipSmallerValue);
    // The written size is never below 1048576: 500000 is raised to it, as is text that is no
    // number and so reads as 0, while 2000000 passes unchanged. An empty old value writes nothing.
    if (!tooSmall.isEmpty())
        app(WbDownloadsTooSmallSizeValue, tooSmall.toLongLong() > 1048575 ? tooSmall : QStringLiteral("1048576"));
    app(WbDontInterceptDownloadsWithUnwantedExtensions, old.flag(Settings::MonitorSkipExtensionsEnabled));
    // The old items come first and the current ones follow, so the current list is extended rather
    // than replaced. If both are empty, append() drops the pair.
    app(WbDownloadsUnwantedExtensionsList,
        mergedList(old.text(Settings::MonitorSkipExtensionsValue),
                   current.value(settingName(WbDownloadsUnwantedExtensionsList))));
    app(WbDontInterceptDownloadsFromUnwantedHosts, old.flag(Settings::MonitorSkipServersEnabled));
    app(WbDownloadsUnwantedHostsList, mergedList(old.text(Settings::MonitorSkipServersValue),
                                                 current.value(settingName(WbDownloadsUnwantedHostsList))));
    app(WbAbortedInterceptedDownloadForwardToBrowser, old.flag(Settings::MonitorAllowDownload));
    app(NotifyOfFinishedDownloads, old.flag(Settings::NotifyAboutCompletedDownloads));
    app(NotifyOfDownloadsWhenAppInactiveOnly, old.flag(Settings::NotifyOnlyWindowIsInactive));
    app(SilentModeForNewDownloads, old.flag(Settings::MonitorSilent));

    const auto engine = [&](DmCoreSettings::Setting s, const QString& value) {
        append(pairs, DmCoreSettingsKeys::name(s), value);
    };
    const QString folder = old.text(Settings::DefaultDownloadFolder);
    // The mapper may be null, in which case the folder is passed on as it was stored.
    engine(DmCoreSettings::DefaultDownloadPath, mapper ? mapper->mapToPortable(folder) : folder);
    engine(DmCoreSettings::DownloadPathDependsOnFileType, old.flag(Settings::SuggestDownloadFolderByContentType));
    engine(DmCoreSettings::DownloadPathDependsOnSourceUrl, old.flag(Settings::SuggestDownloadStgsByUrl));
    const int speedMode = old.integer(Settings::TUMSpeedMode);
    // Any mode other than 0 and 1 becomes High. A value that is no number reads as 0 and therefore
    // selects Snail.
    engine(DmCoreSettings::CurrentTrafficUsageMode,
           DmCoreSettingsKeys::modeName(speedMode == 0   ? TrafficUsageMode::Snail
                                        : speedMode == 1 ? TrafficUsageMode::Medium
                                                         : TrafficUsageMode::High));
    engine(DmCoreSettings::TakeLastModifiedDateFromServer, old.flag(Settings::SetFilesDatesFromServer));
    engine(DmCoreSettings::AutoRemoveDownloadsWithMissingFiles, old.flag(Settings::RemoveDeadDownloads));
    engine(DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning, old.flag(Settings::PreventSleepIfActiveDownloads));
    engine(DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning_IgnoreFinished,
           old.flag(Settings::DoNotPreventSleepIfUploadDownloadsAreActive));

    // One row per proxy protocol, naming the four old settings that make up its login, so that a
    // single loop serves all three.
    struct Proxy
    {
        const char* protocol;
        S host, port, user, password;
    };
    for (const Proxy& p : {Proxy{"http", Settings::HttpProxyName, Settings::HttpProxyPort, Settings::HttpProxyUserName,
                                 Settings::HttpProxyPassword},
                           Proxy{"https", Settings::HttpsProxyName, Settings::HttpsProxyPort,
                                 Settings::HttpsProxyUserName, Settings::HttpsProxyPassword},
                           Proxy{"ftp", Settings::FtpProxyName, Settings::FtpProxyPort, Settings::FtpProxyUserName,
                                 Settings::FtpProxyPassword}}) {
        const QString user = old.text(p.user);
        // Without a user name there is no login to carry over, even if a password is stored.
        if (user.isEmpty())
            continue;
        // The scope is keyed by protocol, host and port. A port of 3128 appends ":3128", while 0
        // leaves the port out, matching the rule for written ports.
        QString url = QLatin1String(p.protocol) + QStringLiteral("://") + old.text(p.host);
        if (old.integer(p.port) != 0)
            url += QLatin1Char(':') + QString::number(old.integer(p.port));
        const QtNetworkAuthScope scope(true, QUrl(url), QString());
        // A login already stored for the same scope wins; the old one is then left out.
        if (!storedScopes.contains(scope))
            part.proxyCredentials.append({scope, QtNetworkAuthRecord(user, old.text(p.password))});
    }

    const QString locale = old.text(Settings::Locale);
    // QLocale normalises the old text to language and territory, so "de" becomes "de_DE". Text it
    // does not recognise becomes "C".
    if (!locale.isEmpty())
        append(pairs, settingName(LocaleName), QLocale(locale).name());

    part.installationUuid = old.text(Settings::AppUuid);
    part.postInstallValue = old.integer(Settings::AfterInstPageOpened);
    append(pairs, QStringLiteral("APPBTSETDEFTRCLIENT_AutoCheck"), old.flag(Settings::CheckDefaultTorrentClientAtStartup));
    const auto choices = viewStateChoices(old.text(Settings::ViewState));
    part.themeChoice = choices.first;
    part.deleteButtonChoice = choices.second;
    // The meaning is inverted: 1 records that the old automatic start was off.
    part.autoStartOff = old.value(Settings::AutoStart).toBool() ? 0 : 1;
    return part;
}
