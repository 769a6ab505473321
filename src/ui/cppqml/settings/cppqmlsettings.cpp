/*
 * Joins the settings that the QML pages use behind one object: child facades, the default download
 * options, conversions between stored strings and QML values, and the database backup interval.
 * The settings manager's change signals feed two paths. One restarts a timer that ends in a single
 * changed(); the other recomputes the non-default flag at once. The sources are fixed at
 * construction, and a missing one leads to empty results, defaults or ignored writes.
 */
#include "settings/cppqmlsettings.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtqobjectstracker.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "modules/appabstractuifrontendmodule.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "qt/db/qtsqldatabasebackupmanager.h"
#include "qt/misc/antivirus/commandlineargs.h"
#include "settings/cppqmlappsettings.h"
#include "settings/cppqmldmcoresettings.h"
#include "settings/cppqmltumsettings.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Counted from the latest change, as each one starts the wait again: changes at 0, 60 and 120 ms
// give one changed() at about 220 ms.
constexpr int ChangedDelayMs = 100;
constexpr int MinutesPerDay = 1440;

// Accepts a non-empty mask of seven bits, from 1 to 127; 0, which means no days, is refused.
bool isScheduleDays(int days)
{
    return days >= 1 && days <= 127;
}

bool isTimeOfDay(int minutes)
{
    // The upper bound is included, so that a schedule can last to the end of the day: 1439 is
    // 23:59 and 1440 is the midnight after it.
    return minutes >= 0 && minutes <= MinutesPerDay;
}

} // namespace

CppQmlSettings::Sources CppQmlSettings::sourcesOf(const AppAbstractUiFrontendModule& frontend,
                                                  const CommonAppCoreHelper* coreHelper)
{
    Sources s;
    s.settings = frontend.m_settings;
    s.trafficUsageModes = frontend.m_trafficUsageModesSettings;
    s.defaultDownloadOptions = frontend.m_defaultDownloadOptions;
    // Without a core helper both pointers stay null; the backup interval then reads as its default
    // and cannot be changed.
    if (coreHelper) {
        s.qsettings = coreHelper->qsettings();
        s.backupManager = coreHelper->backupManager();
    }
    return s;
}

CppQmlSettings::CppQmlSettings(const Sources& sources, QObject* parent)
    : QObject(parent), m_sources(sources), m_changedTimer(new QTimer(this))
{
    m_changedTimer->setSingleShot(true);
    m_changedTimer->setInterval(ChangedDelayMs);
    connect(m_changedTimer, &QTimer::timeout, this, &CppQmlSettings::changed);

    QtAppAbstractSettingsManager* settings = m_sources.settings.get();
    if (settings) {
        auto restart = [this] { m_changedTimer->start(); };
        connect(settings, &QtAppAbstractSettingsManager::settingsResetToDefaults, this, restart);
        connect(settings, &QtAppAbstractSettingsManager::allValuesChanged, this, restart);
        connect(settings, &QtAppAbstractSettingsManager::valuesChanged, this, restart);
    }

    // Created even when their source is null, because the constant properties hand them out; each
    // facade checks its source itself.
    m_app = trackQObject(new CppQmlAppSettings(m_sources.settings, this));
    m_dmcore = trackQObject(new CppQmlDmCoreSettings(m_sources.settings, this));
    m_tum = trackQObject(new CppQmlTumSettings(m_sources.trafficUsageModes, this));

    if (settings) {
        // Connected apart from the timer, so the flag does not wait for the delay.
        connect(settings, &QtAppAbstractSettingsManager::valuesChanged, this,
                &CppQmlSettings::updateHasNonDefaultValues);
        connect(settings, &QtAppAbstractSettingsManager::allValuesChanged, this,
                &CppQmlSettings::updateHasNonDefaultValues);
        connect(settings, &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &CppQmlSettings::updateHasNonDefaultValues);
    }
    updateHasNonDefaultValues();
}

CppQmlSettings::~CppQmlSettings() = default;

QObject* CppQmlSettings::app() const
{
    return m_app;
}

QObject* CppQmlSettings::dmcore() const
{
    return m_dmcore;
}

QObject* CppQmlSettings::tum() const
{
    return m_tum;
}

QObject* CppQmlSettings::downloadOptions() const
{
    return m_sources.defaultDownloadOptions.get();
}

void CppQmlSettings::resetToDefaults()
{
    if (m_sources.settings)
        m_sources.settings->resetToDefaults(QString());
}

bool CppQmlSettings::toBool(const QString& s) const
{
    // Only a whole number other than 0 is true: "1" and "-3" are, while "0", "true" and an empty
    // string are not.
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    return ok && n != 0;
}

QString CppQmlSettings::fromBool(bool b) const
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Splits "days:from:to", with times in minutes from midnight: "31:480:1080" gives days 31, from
// 8:00 to 18:00. A wrong number of parts or a value out of range gives an invalid QVariant.
QVariant CppQmlSettings::toSchedule(const QString& s) const
{
    const QStringList parts = s.split(QLatin1Char(':'));
    if (s.isEmpty() || parts.size() != 3)
        return QVariant();
    // A part that is no number reads as 0: no days, or midnight.
    const int days = parts[0].toInt();
    const int fromTime = parts[1].toInt();
    const int toTime = parts[2].toInt();
    if (!isScheduleDays(days) || !isTimeOfDay(fromTime) || !isTimeOfDay(toTime))
        return QVariant();
    return QVariantMap{{QStringLiteral("days"), days},
                       {QStringLiteral("fromTime"), fromTime},
                       {QStringLiteral("toTime"), toTime}};
}

QString CppQmlSettings::fromSchedule(int days, int fromTime, int toTime) const
{
    // The times are checked one by one and not against each other, so 1320 to 360, from 22:00 to
    // 6:00, is accepted.
    if (!isScheduleDays(days) || !isTimeOfDay(fromTime) || !isTimeOfDay(toTime))
        return QString();
    return QStringLiteral("%1:%2:%3").arg(days).arg(fromTime).arg(toTime);
}

int CppQmlSettings::dbBackupMinInterval() const
{
    return m_sources.qsettings ? m_sources.qsettings->databaseBackupMinInterval()
                               : AppQSettings::DefaultDatabaseBackupMinInterval;
}

void CppQmlSettings::setDbBackupMinInterval(int interval)
{
    // Everything below -1 becomes -1, so -5 is passed on as -1.
    interval = std::max(interval, -1);
    // The backup manager takes precedence; the settings file is written directly only when there
    // is none.
    if (m_sources.backupManager)
        m_sources.backupManager->setBackupMinInterval(interval);
    else if (m_sources.qsettings)
        m_sources.qsettings->setDatabaseBackupMinInterval(interval);
}

QString CppQmlSettings::isValidCustomAntivirusArgs(const QString& args) const
{
    QString error;
    // The leading :: is needed: without it the name would find this method, which takes no error
    // argument.
    return ::isValidCustomAntivirusArgs(args, error) ? QString() : error;
}

QString CppQmlSettings::isValidExternalAppArgs(const QString& args) const
{
    // An empty result means valid. Only the presence of the placeholder is checked, not its
    // position or the other arguments.
    if (args.contains(QLatin1String("%path%")))
        return QString();
    return QCoreApplication::translate("QObject", "Missing %path% parameter.");
}

void CppQmlSettings::updateHasNonDefaultValues()
{
    bool value = false;
    if (m_sources.settings) {
        const auto current = m_sources.settings->values();
        const auto defaults = m_sources.settings->defaultValues();
        // Compares keys, not values: one key of values() that also has a default is enough, and
        // keys without a default do not count. The loop ends at the first match.
        for (auto it = current.cbegin(); it != current.cend() && !value; ++it)
            value = defaults.contains(it.key());
    }
    // The signal is sent only when the flag flips, not at each settings change.
    if (value == m_hasNonDefaultValues)
        return;
    m_hasNonDefaultValues = value;
    emit hasNonDefaultValuesChanged();
}
