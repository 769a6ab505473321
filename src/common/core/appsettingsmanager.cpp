/*
 * Fills the settings store with its defaults and keeps the proxy passwords ciphered in their rows.
 * The constructor registers defaults from two tables plus a few computed ones, creates the cipher,
 * and then turns marked passwords among the loaded values into clear text. In the other direction
 * toStoredForm ciphers a password on its way to its row. Both directions go through the same
 * AppStoredSecret and the same list of secret keys. The set of engine settings closed to
 * restricted remote peers stands apart from this and touches no store.
 */
#include "appsettingsmanager.h"

#include <QSettings>
#include <QStandardPaths>

#include "appstoredsecret.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qtapplogstream.h"

namespace {

using App = AppSettings::Setting;
using Dm = DmCoreSettings::Setting;

// Five file hosts, two web-mail attachment hosts and one web messenger: their
// links open pages, not files.
const char* const kUnwantedHosts =
        "mega.nz mediafire.com drive.google.com dropbox.com wetransfer.com "
        "mail-attachment.googleusercontent.com attachment.outlook.live.net web.whatsapp.com";

// Values are text, since the store keeps strings: switches are "0" or "1", lists are separated by
// spaces. A key missing here, such as the proxy hosts or TorrentsFolder, gets no default from this
// class. Keep the text within Latin-1, because setupDefaults converts it with fromLatin1.
const QList<std::pair<App, const char*>> kAppDefaults = {
        {AppSettings::NetworkProxyMode, "1"},
        {AppSettings::CheckUpdatesAutomatically, "1"},
        {AppSettings::InstallUpdatesAutomatically, "1"},
        {AppSettings::WbInterceptDownloads, "1"},
        {AppSettings::WbDontInterceptTooSmallDownloads, "0"},
        {AppSettings::WbDownloadsTooSmallSizeValue, "1048576"},
        {AppSettings::WbDontInterceptDownloadsWithUnwantedExtensions, "1"},
        {AppSettings::WbDownloadsUnwantedExtensionsList, "pls m3u"},
        {AppSettings::WbInterceptDownloadsWithExtensions, "0"},
        {AppSettings::WbDownloadsExtensionsList, ""},
        {AppSettings::WbDontInterceptDownloadsFromUnwantedHosts, "1"},
        {AppSettings::WbDownloadsUnwantedHostsList, kUnwantedHosts},
        {AppSettings::WbAbortedInterceptedDownloadForwardToBrowser, "1"},
        {AppSettings::WbDontInterceptDownloadsIfKeyIsPressed, "1"},
        {AppSettings::NotifyOfAddedDownloads, "1"},
        {AppSettings::NotifyOfFinishedDownloads, "1"},
        {AppSettings::NotifyOfDownloadsWhenAppInactiveOnly, "1"},
        {AppSettings::SilentModeForNewDownloads, "0"},
        {AppSettings::LocaleName, ""},
        {AppSettings::SortBy, "1"},
        {AppSettings::SortAscendingOrder, "0"},
        {AppSettings::ShowTotalUploadSpeedInDock, "1"},
        {AppSettings::IndicateDownloadAndUploadUsingTrayIcon, "1"},
        {AppSettings::UpdatePluginsAutomatically, "1"},
        {AppSettings::ShowSpecialOffers, "1"},
        {AppSettings::EnableRemoteAccess, "0"},
        {AppSettings::DontUseNetworkProxyForRemoteAccess, "0"},
        {AppSettings::DontUseNetworkProxyForListeningIncomingRemoteAccessConnections, "1"},
        {AppSettings::HideDockIcon, "0"},
        {AppSettings::PluginsAllowWbCookies, "0"},
};

// Holds only the engine defaults that are constant. The download folder and the schedule for new
// downloads are worked out in setupDefaults, and SetMarkOfTheWeb gets a getter there in addition
// to its value here.
const QList<std::pair<Dm, const char*>> kEngineDefaults = {
        {DmCoreSettings::DownloadPathDependsOnFileType, "0"},
        {DmCoreSettings::DownloadPathDependsOnSourceUrl, "0"},
        {DmCoreSettings::MaxAdditionalQueryInfoDownloads, "3"},
        {DmCoreSettings::MaxAdditionalSmallDownloads, "1"},
        {DmCoreSettings::MaxAdditionalDownloadsIfTotalSpeedIsTooSlow, "1"},
        {DmCoreSettings::PartialDownloadFileSuffix, "vltdownload"},
        {DmCoreSettings::AllowToUseMobileNetworks, "1"},
        {DmCoreSettings::AllowToUseRoamingNetworks, "0"},
        {DmCoreSettings::TakeLastModifiedDateFromServer, "0"},
        {DmCoreSettings::AutoRemoveDownloadsWithMissingFiles, "1"},
        {DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning, "1"},
        {DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning_IgnoreFinished, "1"},
        {DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning_IgnoreDownloadsWithResumeSupport, "0"},
        {DmCoreSettings::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled, "1"},
        {DmCoreSettings::AutoRemoveFinishedDownloads, "0"},
        {DmCoreSettings::AutoRemoveFinishedDownloads_KeepDays, "0"},
        {DmCoreSettings::AntivirusArgs, "%path%"},
        {DmCoreSettings::AutoLaunchAntivirusForFinishedDownloads, "0"},
        {DmCoreSettings::ExistingFileReaction, "1"},
        {DmCoreSettings::AutoRetryFailedDownloads, "1"},
        {DmCoreSettings::DisablePostFinishedTasksOnBattery, "1"},
        {DmCoreSettings::DisablePostFinishedTasks, "0"},
        {DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads, "15"},
        {DmCoreSettings::DeleteLocalServiceFilesWhenDownloadFinished, "1"},
        {DmCoreSettings::BtSessionPort, "0"},
        {DmCoreSettings::BtEnableTrackerList, "0"},
        {DmCoreSettings::BtTrackerList, ""},
        {DmCoreSettings::BtEncryptionPolicy, "0"},
        {DmCoreSettings::BtEnableDht, "1"},
        {DmCoreSettings::BtEnableUtp, "1"},
        {DmCoreSettings::BtEnableLsd, "1"},
        {DmCoreSettings::BtEnablePortForwarding, "1"},
        {DmCoreSettings::BtEnablePex, "1"},
        {DmCoreSettings::LaunchExternalAppOnDownloadCompletion, "0"},
        {DmCoreSettings::LaunchExternalAppOnDownloadCompletion_AppArgsTemplate, "%path%"},
        {DmCoreSettings::EnableSchedulerForNewDownloads, "0"},
        {DmCoreSettings::DetectUnwantedDownloadErrors, "1"},
        {DmCoreSettings::UseSystemDefaultUserAgent, "1"},
        {DmCoreSettings::SetMarkOfTheWeb, "1"},
        {DmCoreSettings::DetectUnacceptablySlowDownloads, "1"},
        {DmCoreSettings::UnacceptablySlowSpeed, "0"},
        {DmCoreSettings::UnacceptablySlowSpeedInterval, "600"},
};

// The same four keys are listed in AppSettingsExportImport::secretSettings. A new password setting
// must be added in both places, or it would be stored in the clear or written to export files.
const App kSecrets[] = {AppSettings::Http_ProxyPwd, AppSettings::Https_ProxyPwd, AppSettings::Ftp_ProxyPwd,
                        AppSettings::Socks5_ProxyPwd};

// A non-zero "SaveZoneInformation" asks not to mark downloaded files.
bool attachmentsPolicyDefault(QString& value)
{
    QSettings policy(AppSettingsManager::attachmentsPolicyFilePath(), QSettings::IniFormat);
    bool ok = false;
    const int save = policy.value(QStringLiteral("Attachments/SaveZoneInformation")).toInt(&ok);
    // A missing file, a missing key and text that is not a number all leave ok false, so they
    // count as no policy, just like 0. With "2" the default becomes "0"; with "abc" the value
    // passed in is left untouched.
    if (!ok || save == 0)
        return false;
    value = QStringLiteral("0");
    return true;
}

} // namespace

AppSettingsManager::AppSettingsManager(QSharedPointer<AbstractSqlDatabaseManager> database,
                                       QSharedPointer<PortablePathsMapper> pathsMapper, QObject* parent)
    : QtAppSettingsInSqlManager(std::move(database), parent), m_pathsMapper(std::move(pathsMapper))
{
    // The order matters. The ciphers' own defaults are registered on this object before
    // createCipher receives it, and m_secret must exist before revealStoredSecrets or a
    // toStoredForm call for a password uses it without a null check.
    setupDefaults();
    m_secret = std::make_unique<AppStoredSecret>(
            QtStoredPasswordsCiphers::createCipher(this, QtStoredPasswordsCiphers::networkPasswordsCipherKey));
    revealStoredSecrets();
}

// Defined here because the header only forward-declares AppStoredSecret, and unique_ptr needs the
// complete type to delete it.
AppSettingsManager::~AppSettingsManager() = default;

QString AppSettingsManager::attachmentsPolicyFilePath()
{
    // On Linux the base is XDG_CONFIG_HOME, or ".config" in the home folder when that is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ombrix/policies.ini");
}

bool AppSettingsManager::isSecret(const QString& name)
{
    // Compares whole names, case included, against the enumerator spelling, so "Http_ProxyPwd" is
    // a secret and "http_proxypwd" is not.
    for (App s : kSecrets) {
        if (name == AppSettings::settingName(s))
            return true;
    }
    return false;
}

void AppSettingsManager::setupDefaults()
{
    for (const auto& [s, v] : kAppDefaults)
        setDefaultValue(AppSettings::settingName(s), QString::fromLatin1(v));
    for (const auto& [s, v] : kEngineDefaults)
        setDefaultValue(DmCoreSettingsKeys::name(s), QString::fromLatin1(v));
    // Computed at each start because the folder depends on the user and the system. The mapper is
    // only lent for the call; this object keeps its shared ownership.
    setDefaultValue(DmCoreSettingsKeys::name(DmCoreSettings::DefaultDownloadPath),
                    DmCoreSettingsValues::fromFolder(
                            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), m_pathsMapper.data()));
    // Gives the text "127:360:600".
    setDefaultValue(DmCoreSettingsKeys::name(DmCoreSettings::ScheduleForNewDownloads),
                    QStringLiteral("%1:%2:%3").arg(127).arg(360).arg(600));
    // Adds to the plain default "1" from the table: the policy file can turn marking off by
    // default without a change to the table.
    setDefaultValueGetter(DmCoreSettingsKeys::name(DmCoreSettings::SetMarkOfTheWeb), attachmentsPolicyDefault);
    QtStoredPasswordsCiphers::setupDefaults(this);
}

void AppSettingsManager::revealStoredSecrets()
{
    // A local copy, so the replacements made in the loop do not disturb the values being searched.
    const Values stored = values();
    for (App s : kSecrets) {
        const QString name = AppSettings::settingName(s);
        const auto it = stored.constFind(name);
        // Rows without the marker already hold clear text and need no work here. They take the
        // ciphered form when toStoredForm is next applied to them.
        if (it == stored.cend() || !AppStoredSecret::isProtected(*it))
            continue;
        QString clear;
        // On failure reveal leaves the text empty, and that empty text replaces the value below,
        // so ciphered text is never used as a proxy password. The log line carries the setting's
        // name but not its contents.
        if (!m_secret->reveal(*it, &clear))
            OMX_LOG_DEFAULT << "[AppSettingsManager]: WARNING: the stored " << name << " does not decipher; read empty";
        replaceStoredValue(name, clear);
    }
}

QString AppSettingsManager::toStoredForm(const QString& name, const QString& value) const
{
    // An empty password comes back empty from protect, so clearing one leaves no marked row. Any
    // other setting passes through unchanged.
    return isSecret(name) ? m_secret->protect(value) : value;
}

QSet<QString> settingsProtectedFromRemoteAccess()
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        // The switch that launches an external program is in the set along with its path and
        // arguments, so a restricted peer cannot turn on a launch that was configured locally.
        for (Dm d : {DmCoreSettings::AntivirusUid, DmCoreSettings::AntivirusPath, DmCoreSettings::AntivirusArgs,
                     DmCoreSettings::LaunchExternalAppOnDownloadCompletion,
                     DmCoreSettings::LaunchExternalAppOnDownloadCompletion_AppPath,
                     DmCoreSettings::LaunchExternalAppOnDownloadCompletion_AppArgsTemplate})
            s.insert(DmCoreSettingsKeys::name(d));
        return s;
    }();
    // Built once, on the first call; C++ makes that initialization thread-safe. Callers get a copy
    // that shares its data until changed.
    return names;
}
