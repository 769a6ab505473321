/*
 * Typed access to the values of one INI file, plus a one-time style import from an older native
 * store. Getters and setters go straight to QSettings by key name, and the getters supply the
 * default for an absent key. The legacy getters read the second store, which
 * importLegacySettings() copies from and does not write to. importedLegacySchedule() then works on
 * the copied keys in this file, so it has something to give only after an import has brought them
 * in.
 */
#include "appqsettings.h"

namespace {

// Keys that importLegacySettings() copies unchanged. Each string serves both for the lookup in the
// old store and for the write to this file, so its spelling must stay exactly as stored. The
// scheduler keys are read back by importedLegacySchedule(), the two backup times by their getters
// above the legacy ones.
const char* const kLegacyCopiedKeys[] = {
        "deleteButtonAction", "darkTheme", "compactView", "filePickerSortField", "filePickerSortReversed",
        "toggleBottomPanelByClickingOnDownload", "hideIntegrationBanner", "lastMovePath", "schedulerDaysEnabled",
        "schedulerStartTime", "schedulerEndTime", "converterConstantBitrateEnabled", "converterConstantBitrate",
        "converterVariableMinBitrate", "converterVariableMaxBitrate", "converterDestinationDir", "btAddTString",
        "bottomPanelOpenedUserValue", "bottomPanelHeigthUserValue", "bottomPanelCurrentTabUserValue",
        "browserIntroShown", "appWindow/x", "appWindow/y", "appWindow/width", "appWindow/height",
        "appWindow/visibility", "dailyDbBackupLastTime", "automaticDbBackupLastTime"};

// A value that does not convert reads as the default.
qint64 iniInt(const QSettings& s, const char* key, qint64 def)
{
    // An absent key gives an invalid QVariant, which leaves ok false too, so one check covers both
    // absent and unreadable values.
    bool ok = false;
    const qint64 v = s.value(key).toLongLong(&ok);
    return ok ? v : def;
}

} // namespace

// Opens both stores side by side: the base class on the given INI file, m_legacy on the native
// one. The path is kept as it was passed in.
AppQSettings::AppQSettings(const QString& filePath, QObject* parent)
    : QSettings(filePath, QSettings::IniFormat, parent),
      m_legacy(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Ombrix"), QStringLiteral("Veltrane"))),
      m_filePath(filePath)
{
}

AppQSettings::~AppQSettings() = default;

bool AppQSettings::appLegacyQSettingsImported() const { return value("appLegacyQSettingsImported", false).toBool(); }
void AppQSettings::setAppLegacyQSettingsImported(bool v) { setValue("appLegacyQSettingsImported", v); }
QString AppQSettings::chromeUnpackedExtensionId() const { return value("chromeUnpackedExtensionId").toString(); }

QList<int> AppQSettings::browserHostsOff() const
{
    // Tolerates text edited by hand: "2, 5,x,2" splits into four parts, of which "x" is dropped
    // and the second 2 is a duplicate, leaving 2 and 5. An absent or empty value gives an empty
    // list.
    QList<int> browsers;
    for (const QString& part : value("browserHostsOff").toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int browser = part.trimmed().toInt(&ok);
        if (ok && !browsers.contains(browser))
            browsers.append(browser);
    }
    return browsers;
}

void AppQSettings::setBrowserHostsOff(const QList<int>& browsers)
{
    QStringList parts;
    for (const int browser : browsers)
        parts.append(QString::number(browser));
    // Stored as one joined string and not as a list, because browserHostsOff() reads it with
    // toString(), which gives empty text for a QVariant holding several strings. An empty list is
    // stored as empty text and reads back as empty.
    setValue("browserHostsOff", parts.join(QLatin1Char(',')));
}
int AppQSettings::dbDamageCount() const { return value("dbDamageCount", 0).toInt(); }
// An absent counter reads as 0, so the first call stores 1.
void AppQSettings::increaseDbDamageCount() { setValue("dbDamageCount", dbDamageCount() + 1); }
bool AppQSettings::dbCheckAtNextStart() const { return value("dbCheckAtNextStart", false).toBool(); }
void AppQSettings::setDbCheckAtNextStart(bool check) { setValue("dbCheckAtNextStart", check); }
QString AppQSettings::forceConnectRemoteAppId() const { return value("forceConnectRemoteAppId").toString(); }
void AppQSettings::setForceConnectRemoteAppId(const QString& id) { setValue("forceConnectRemoteAppId", id); }
bool AppQSettings::importFromVlt5Launched() const { return value("importFromVlt5Launched", false).toBool(); }
void AppQSettings::setImportFromVlt5Launched(bool v) { setValue("importFromVlt5Launched", v); }
int AppQSettings::uiVersion() const { return value("uiVersion", DefaultUiVersion).toInt(); }
// Tells a stored version from the default, which uiVersion() alone cannot: it returns 2 both for a
// stored 2 and for an absent key.
bool AppQSettings::hasUiVersion() const { return contains("uiVersion"); }
bool AppQSettings::showUiUpdatedBanner() const { return value("showUiUpdatedBanner", false).toBool(); }
void AppQSettings::setShowUiUpdatedBanner(bool v) { setValue("showUiUpdatedBanner", v); }

int AppQSettings::databaseBackupMinInterval() const
{
    // The default of 10800 seconds is three hours.
    return value("databaseBackupMinInterval", DefaultDatabaseBackupMinInterval).toInt();
}

void AppQSettings::setDatabaseBackupMinInterval(int seconds) { setValue("databaseBackupMinInterval", seconds); }
QDateTime AppQSettings::dailyDbBackupLastTime() const { return value("dailyDbBackupLastTime").toDateTime(); }
void AppQSettings::setDailyDbBackupLastTime(const QDateTime& t) { setValue("dailyDbBackupLastTime", t); }
QDateTime AppQSettings::automaticDbBackupLastTime() const { return value("automaticDbBackupLastTime").toDateTime(); }
void AppQSettings::setAutomaticDbBackupLastTime(const QDateTime& t) { setValue("automaticDbBackupLastTime", t); }
int AppQSettings::logVerbosityLevel() const { return int(iniInt(*this, "logVerbosityLevel", 1)); }
void AppQSettings::setLogVerbosityLevel(int level) { setValue("logVerbosityLevel", level); }

quint64 AppQSettings::logCategories() const
{
    // Converted as unsigned and not through iniInt(), where a value above the signed 64-bit range
    // would fail and fall back to the default. Absent or unreadable text gives 1.
    bool ok = false;
    const quint64 v = value("logCategories").toULongLong(&ok);
    return ok ? v : 1;
}

void AppQSettings::setLogCategories(quint64 c) { setValue("logCategories", c); }
bool AppQSettings::localSocketsServer() const { return value("localSocketsServer", false).toBool(); }
bool AppQSettings::localSocketsClient() const { return value("localSocketsClient", false).toBool(); }

int AppQSettings::handOverTimeoutMs() const
{
    // Zero and negative numbers count as unset as well: "0", "-5" and "abc" all give 10000, so the
    // caller gets a positive timeout.
    bool ok = false;
    const int v = value("handOverTimeoutMs").toInt(&ok);
    return ok && v > 0 ? v : DefaultHandOverTimeoutMs;
}
bool AppQSettings::logLtAlerts() const { return value("logLtAlerts", false).toBool(); }
void AppQSettings::setLogLtAlerts(bool v) { setValue("logLtAlerts", v); }
bool AppQSettings::testVersion() const { return value("testVersion", false).toBool(); }
void AppQSettings::setTestVersion(bool v) { setValue("testVersion", v); }

double AppQSettings::zoom() const
{
    // The result is above zero whatever the file holds: "1.25" gives 1.25, while "0", "-2" and an
    // absent key give 1.0.
    bool ok = false;
    const double z = value("zoom").toDouble(&ok);
    return ok && z > 0 ? z : 1.0;
}

void AppQSettings::setZoom(double z) { setValue("zoom", z); }
// Here, and in the two getters below, 0.0 stands for an absent value; unlike zoom() they do not
// replace it with 1.0, so a caller has to handle zero before scaling by it.
double AppQSettings::scheduledZoom() const { return value("scheduledZoom", 0.0).toDouble(); }
double AppQSettings::scheduledZoom2() const { return value("scheduledZoom2", 0.0).toDouble(); }
double AppQSettings::zoom2() const { return value("zoom2", 0.0).toDouble(); }
QString AppQSettings::uuid() const { return value("uuid").toString(); }
void AppQSettings::setUuid(const QString& uuid) { setValue("uuid", uuid); }

// Also the sign that the old store exists at all: importLegacySettings() gives up when this is
// empty.
QString AppQSettings::legacyUuid() const { return m_legacy->value("uuid").toString(); }
bool AppQSettings::legacyTestVersion() const { return m_legacy->value("testVersion", false).toBool(); }
bool AppQSettings::legacyImportFromVlt5Launched() const
{
    return m_legacy->value("importFromVlt5Launched", false).toBool();
}
int AppQSettings::legacyDatabaseBackupMinInterval() const
{
    // Gives the default for an absent key, so the import has a number to write in either case.
    return m_legacy->value("databaseBackupMinInterval", DefaultDatabaseBackupMinInterval).toInt();
}

double AppQSettings::legacyDevicePixelRatio() const
{
    // An absent or unreadable ratio counts as 1.0, that is, no scaling.
    bool ok = false;
    const double r = m_legacy->value("devicePixelRatio").toDouble(&ok);
    return ok ? r : 1.0;
}

bool AppQSettings::legacyDontRequestAppReview() const { return m_legacy->value("dontRequestAppReview", false).toBool(); }
QDateTime AppQSettings::legacyLastAppReviewRequestTime() const
{
    return m_legacy->value("lastAppReviewRequestTime").toDateTime();
}
QString AppQSettings::legacyLastVersionRun() const { return m_legacy->value("lastVersionRun").toString(); }
QString AppQSettings::legacyLocaleName() const { return m_legacy->value("localeName").toString(); }
qint64 AppQSettings::legacyThisVersionTasksPerformed() const
{
    return m_legacy->value("thisVersionTasksPerformed", 0).toLongLong();
}
bool AppQSettings::legacyAutorunRegisteredOnce() const { return m_legacy->value("autorunRegisteredOnce").toBool(); }
int AppQSettings::legacyPostInstUrlOpened() const { return m_legacy->value("postInstUrlOpened").toInt(); }

// Overwrites values already in this file where the old store has them. Neither "uuid" nor
// "appLegacyQSettingsImported" is written here, so a caller that needs them set must do it itself.
bool AppQSettings::importLegacySettings()
{
    if (legacyUuid().isEmpty())
        return false;
    // The two flags are carried over only when true; a false in the old store does not reset a
    // true already set here.
    if (legacyTestVersion())
        setTestVersion(true);
    if (legacyImportFromVlt5Launched())
        setImportFromVlt5Launched(true);
    // Written even if the old store lacks the key, in which case this file receives 10800.
    setDatabaseBackupMinInterval(legacyDatabaseBackupMinInterval());
    for (const char* key : kLegacyCopiedKeys) {
        // Absent keys are skipped, so that they stay absent here and the getters' defaults still
        // apply.
        if (m_legacy->contains(key))
            setValue(key, m_legacy->value(key));
    }
    return true;
}

// Works from this file's own keys, not from m_legacy. Days 31, start 540 and end 1080 give
// "31:540:1080".
QString AppQSettings::importedLegacySchedule() const
{
    // Compared unsigned, so that negative values fail too.
    const uint days = uint(value("schedulerDaysEnabled", 0).toInt());
    // No enabled days means no schedule, whatever the times say.
    if (days == 0)
        return QString();
    const uint start = uint(value("schedulerStartTime", 0).toInt());
    const uint end = uint(value("schedulerEndTime", 0).toInt());
    // The limits themselves are accepted. A start of -1 turns into 4294967295 and is rejected by
    // the same test. The order of start and end is not checked, so a start later than the end
    // passes through.
    if (days > 127 || start > 1440 || end > 1440)
        return QString();
    return QStringLiteral("%1:%2:%3").arg(days).arg(start).arg(end);
}
