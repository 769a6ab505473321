/*
 * Turns the change signals of the settings manager into telemetry items. Only the setting for
 * automatic update checks is watched; its name is in both sets, so its items go out with the
 * sender's boolean argument true.
 */
#include "appsettingstelemetry.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtapptelemetrysender.h"
#include "appsettings.h"
#include "qt/telemetry/qtapptelemetrymodule.h"

AppSettingsTelemetry::AppSettingsTelemetry(QtAppTelemetryModule* telemetry,
                                           QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_telemetry(telemetry), m_settings(std::move(settings))
{
    const QString name = AppSettings::settingName(AppSettings::CheckUpdatesAutomatically);
    m_reported.insert(name);
    m_healthReports.insert(name);
    if (m_settings)
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppSettingsTelemetry::onSettingsChanged);
}

void AppSettingsTelemetry::onSettingsChanged(QtStringsPairVector v, QString source)
{
    Q_UNUSED(source);
    const auto sender = m_telemetry ? m_telemetry->m_sender : nullptr;
    const auto counter = m_telemetry ? m_telemetry->m_itemIdCounter : nullptr;
    if (!sender || !counter)
        return;
    // Pairs are taken in order and not merged: the same name with "1" and then "on" gives two
    // items with two ids. Names that are not watched use up no id.
    for (const auto& [name, value] : v) {
        if (!m_reported.contains(name))
            continue;
        sender->send(counter->fetch_add(1), m_healthReports.contains(name), QStringLiteral("settings"),
                     QStringLiteral("change"), name + QLatin1Char('=') + value);
    }
}
