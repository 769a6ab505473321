/*
 * Sends a single event from the constructor and keeps nothing for later, so a failed send is not
 * repeated here.
 */
#include "appstartedoktelemetry.h"

#include <QStringList>

#include "app/qt/qtapptelemetrysender.h"
#include "applaunchmode.h"
#include "qt/telemetry/qtapptelemetrymodule.h"

AppStartedOkTelemetry::AppStartedOkTelemetry(QtAppTelemetryModule* telemetry, const AppLaunchMode& launchMode,
                                             bool send, QObject* parent)
    : QObject(parent)
{
    if (!send || !telemetry || !telemetry->m_sender || !telemetry->m_itemIdCounter)
        return;
    QStringList parts;
    // The order is fixed: both flags give "frontend,backend", and neither gives an empty
    // description.
    if (launchMode.hasUi)
        parts.append(QStringLiteral("frontend"));
    if (launchMode.runsBackend)
        parts.append(QStringLiteral("backend"));
    telemetry->m_sender->send(telemetry->m_itemIdCounter->fetch_add(1), true, QStringLiteral("app"),
                              QStringLiteral("startedOk"), parts.join(QLatin1Char(',')));
}
