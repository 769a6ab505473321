/*
 * Gives QML the engine's limits for each traffic mode and the current mode, both held in a
 * TrafficUsageModesSettings object. Modes and settings are checked before a write, since QML can
 * pass numbers that no enumerator has. Without that object, the mode reads as High, limits read as
 * empty and writes do nothing.
 */
#include "settings/cppqmltumsettings.h"

#include "qtapplogstream.h"
#include "settings/dmcoresettingskeys.h"
#include "trafficusagemodessettings.h"

#include <QQmlEngine>

namespace {
// Relies on Snail being the lowest mode and High the highest, with no gaps between them.
bool isMode(int m)
{
    return m >= TrafficUsageMode::Snail && m <= TrafficUsageMode::High;
}
} // namespace

CppQmlTumSettings::CppQmlTumSettings(QSharedPointer<TrafficUsageModesSettings> tum, QObject* parent)
    : QObject(parent), m_tum(std::move(tum))
{
    registerQmlTypes();
    if (m_tum)
        connect(m_tum.get(), &TrafficUsageModesSettings::currentModeChanged, this,
                &CppQmlTumSettings::currentModeChanged);
}

void CppQmlTumSettings::registerQmlTypes()
{
    qmlRegisterUncreatableMetaObject(TrafficUsageMode::staticMetaObject, "org.veltrane.vlt.tum", 1, 0,
                                     "TrafficUsageMode", QStringLiteral("Error: only enums"));
}

TrafficUsageMode::Mode CppQmlTumSettings::currentMode() const
{
    return m_tum ? m_tum->currentMode() : TrafficUsageMode::High;
}

void CppQmlTumSettings::setCurrentMode(TrafficUsageMode::Mode mode)
{
    // A number outside the modes is dropped here without a log line.
    if (m_tum && isMode(mode))
        m_tum->setCurrentMode(mode);
}

QString CppQmlTumSettings::value(TrafficUsageMode::Mode m, DmCoreSettings::Setting s) const
{
    const QString name = DmCoreSettingsKeys::name(s);
    if (!m_tum || name.isEmpty())
        return QString();
    return m_tum->value(m, name);
}

void CppQmlTumSettings::setValue(TrafficUsageMode::Mode m, DmCoreSettings::Setting s, const QString& value)
{
    // Only settings between these two bounds are written per mode. An empty value is refused too,
    // so a limit cannot be cleared from here.
    if (!m_tum || s < DmCoreSettings::TumSettingsFirstValue || s > DmCoreSettings::TumSettingsLastValue
        || value.isEmpty())
        return;
    // The engine keeps a table per mode and has none for other numbers.
    if (!isMode(m)) {
        OMX_LOG_DEFAULT << "[CppQmlTumSettings]: no traffic-usage mode " << int(m) << "; nothing stored";
        return;
    }
    m_tum->setValues(m, {{DmCoreSettingsKeys::name(s), value}});
}
