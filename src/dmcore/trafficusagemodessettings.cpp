/*
 * Keeps a set of limits for each mode in the settings store and mirrors the current mode's set
 * into the plain keys. Switching modes only writes the mode's name; the copy and
 * currentModeChanged follow when the store reports that key, so a change made directly in the
 * store takes the same path. The constructor finishes its start-up writes before it connects to
 * the store, so those writes do not reach the slots here.
 */
#include "trafficusagemodessettings.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "qtapplogstream.h"

#include <iterator>
#include <limits>

namespace {

using Setting = DmCoreSettings::Setting;

// The settings that exist once per mode, in the order of the defaults table.
constexpr Setting tumPerModeSettings[] = {DmCoreSettings::TumSettingsFirstValue, DmCoreSettings::MaxUploadSpeed,
                                          DmCoreSettings::MaxConnections,        DmCoreSettings::MaxConnectionsPerServer,
                                          DmCoreSettings::MaxDownloads,          DmCoreSettings::MaxURatio,
                                          DmCoreSettings::TrafficLimitsCompliantMode};

// Per mode from Snail to High, in the order of tumPerModeSettings.
const char* const tumDefaults[4][7] = {
    {"100", "100", "1", "1", "1", nullptr, "1"},
    {"262144", "262144", "15", "5", "2", "1", "0"},
    {"2097152", "2097152", "50", "8", "3", "1", "0"},
    {"0", "0", "200", "15", "4", "2", "0"},
};

constexpr int tumMaxConnectionsPerServer = 20;

QString tumDefault(int mode, int row)
{
    // The mode and row index the table directly, so the modes must run from 0 for Snail to 3 for
    // High. The one null entry, Snail's MaxURatio, marks a default that is computed below.
    if (const char* text = tumDefaults[mode][row])
        return QString::fromLatin1(text);
    // Snail allows no upload ratio worth the name: the smallest positive normalised double.
    return DmCoreSettingsValues::fromRatio(std::numeric_limits<double>::min());
}

QString tumName(Setting s)
{
    return DmCoreSettingsKeys::name(s);
}

} // namespace

TrafficUsageModesSettings::TrafficUsageModesSettings(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                     bool frontsRemoteEngine, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
    // The order matters: defaults are registered before the steps that read values, and the mode
    // is restored before the final copy so that the plain keys receive the limits of the mode that
    // will be in force.
    if (!frontsRemoteEngine) {
        registerDefaults();
        limitConnectionsPerServer();
        clearHighSpeedLimits();
        restoreModeAfterSnail();
        copyCurrentModeLimits();
    }
    connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
            &TrafficUsageModesSettings::onSettingsValuesChanged);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
            &TrafficUsageModesSettings::onAllSettingsValuesChanged);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
            &TrafficUsageModesSettings::onAllSettingsValuesChanged);
}

TrafficUsageMode::Mode TrafficUsageModesSettings::currentMode() const
{
    const int mode = DmCoreSettingsKeys::mode(DmCoreSettingsValues::text(*m_settings, DmCoreSettings::CurrentTrafficUsageMode));
    return mode < 0 ? TrafficUsageMode::High : static_cast<TrafficUsageMode::Mode>(mode);
}

void TrafficUsageModesSettings::setCurrentMode(int mode)
{
    // Leaving early when nothing changes also keeps Snail from being recorded as the mode to
    // restore when Snail is chosen twice.
    const TrafficUsageMode::Mode current = currentMode();
    if (mode == current)
        return;
    const QString name = DmCoreSettingsKeys::modeName(mode);
    if (name.isEmpty())
        return;
    OMX_LOG_DEFAULT << "[TrafficUsageModesSettings]: setting current mode to " << name;
    // Snail never survives a restart: the mode it replaced comes back.
    const QString restore = mode == TrafficUsageMode::Snail ? DmCoreSettingsKeys::modeName(current) : QString();
    // Both keys go in one call, so the mode and its restore entry are handed over together. Going
    // from Low to Snail stores Low as the mode to restore; going from Snail to any other mode
    // empties that entry.
    m_settings->setValues({{tumName(DmCoreSettings::RestoreCurrentTrafficUsageModeAtStartup), restore},
                           {tumName(DmCoreSettings::CurrentTrafficUsageMode), name}},
                          QString());
}

QString TrafficUsageModesSettings::value(TrafficUsageMode::Mode mode, const QString& name) const
{
    const QString key = DmCoreSettingsKeys::perModeName(mode, name);
    return key.isEmpty() ? QString() : m_settings->value(key);
}

void TrafficUsageModesSettings::setValue(TrafficUsageMode::Mode m, QString name, QString value)
{
    const QString key = DmCoreSettingsKeys::perModeName(m, name);
    if (!key.isEmpty())
        m_settings->setValue(key, value);
}

void TrafficUsageModesSettings::setValues(TrafficUsageMode::Mode m, QtStringsPairVector v)
{
    if (DmCoreSettingsKeys::modeName(m).isEmpty())
        return;
    QtStringsPairVector perMode;
    // Names without a per-mode key are left out of the store, but the signal below still carries
    // the list as it was passed in.
    for (const auto& [name, value] : std::as_const(v)) {
        const QString key = DmCoreSettingsKeys::perModeName(m, name);
        if (!key.isEmpty())
            perMode.append({key, value});
    }
    m_settings->setValues(perMode, QString());
    emit valuesChanged(m, v);
    // The store's change report triggers a copy only for the current mode key, so new limits for
    // the mode in force have to be copied here.
    if (m == currentMode())
        copyCurrentModeLimits();
}

void TrafficUsageModesSettings::onSettingsValuesChanged(QtStringsPairVector v, QString source)
{
    Q_UNUSED(source);
    const QString currentKey = tumName(DmCoreSettings::CurrentTrafficUsageMode);
    // Only the current mode key matters. The plain keys written by copyCurrentModeLimits may be
    // reported here too, and reacting to them would make the copy trigger itself. Returning at the
    // first match gives one copy and one signal per batch.
    for (const auto& pair : std::as_const(v)) {
        if (pair.first == currentKey) {
            copyCurrentModeLimits();
            emit currentModeChanged();
            return;
        }
    }
}

void TrafficUsageModesSettings::onAllSettingsValuesChanged()
{
    copyCurrentModeLimits();
    emit currentModeChanged();
}

void TrafficUsageModesSettings::registerDefaults()
{
    for (int mode = TrafficUsageMode::Snail; mode <= TrafficUsageMode::High; ++mode) {
        for (int row = 0; row < int(std::size(tumPerModeSettings)); ++row)
            m_settings->setDefaultValue(DmCoreSettingsKeys::perModeName(mode, tumPerModeSettings[row]),
                                        tumDefault(mode, row));
    }
    m_settings->setDefaultValue(tumName(DmCoreSettings::CurrentTrafficUsageMode),
                                DmCoreSettingsKeys::modeName(TrafficUsageMode::High));
}

void TrafficUsageModesSettings::limitConnectionsPerServer()
{
    // Snail is left as stored.
    for (int mode = TrafficUsageMode::Low; mode <= TrafficUsageMode::High; ++mode) {
        const QString key = DmCoreSettingsKeys::perModeName(mode, DmCoreSettings::MaxConnectionsPerServer);
        // Only values above the cap are rewritten: a stored 32 becomes 20, while 15 stays as it
        // is.
        if (DmCoreSettingsValues::toInt(m_settings->value(key)) > tumMaxConnectionsPerServer)
            m_settings->setValue(key, DmCoreSettingsValues::fromInt(tumMaxConnectionsPerServer));
    }
}

void TrafficUsageModesSettings::clearHighSpeedLimits()
{
    const QString download = tumName(DmCoreSettings::TumSettingsFirstValue);
    const QString upload = tumName(DmCoreSettings::MaxUploadSpeed);
    const QString noLimit = DmCoreSettingsValues::fromSpeed(0);
    // Skips the write when both limits already hold the text for no limit; otherwise both are
    // rewritten. A speed limit set for High therefore lasts only until the next start that runs
    // these steps.
    if (value(TrafficUsageMode::High, download) == noLimit && value(TrafficUsageMode::High, upload) == noLimit)
        return;
    setValues(TrafficUsageMode::High, {{download, noLimit}, {upload, noLimit}});
}

void TrafficUsageModesSettings::restoreModeAfterSnail()
{
    const QString text = DmCoreSettingsValues::text(*m_settings, DmCoreSettings::RestoreCurrentTrafficUsageModeAtStartup);
    if (text.isEmpty())
        return;
    int mode = DmCoreSettingsKeys::mode(text);
    if (mode < 0)
        return; // names no mode: left in the store, changes nothing
    // Restoring Snail would defeat the purpose of this step, so High takes its place.
    if (mode == TrafficUsageMode::Snail)
        mode = TrafficUsageMode::High;
    setCurrentMode(mode);
}

void TrafficUsageModesSettings::copyCurrentModeLimits()
{
    const TrafficUsageMode::Mode mode = currentMode();
    QtStringsPairVector limits;
    // Walks the enum by number, so the per-mode settings must be contiguous between the first and
    // last value. A setting added to that range also needs an entry in tumPerModeSettings and a
    // column in tumDefaults to get its defaults.
    for (int s = DmCoreSettings::TumSettingsFirstValue; s <= DmCoreSettings::TumSettingsLastValue; ++s) {
        const QString name = DmCoreSettingsKeys::name(s);
        limits.append({name, m_settings->value(DmCoreSettingsKeys::perModeName(mode, name))});
    }
    m_settings->setValues(limits, QString());
}
