/*
 * Compares the list state stored by the previous run with what the keeper holds now, and reports a
 * loss through the telemetry sender. The constructor takes that decision first, then subscribes to
 * the keeper, whose signals keep the stored state up to date. A loss also sets a stored flag,
 * which only an answer without an error clears.
 */
#include "appdownloadslosttelemetry.h"

#include "appqsettingsinsystem.h"
#include "app/qt/qtapptelemetrysender.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "qtapplogstream.h"

AppDownloadsLostTelemetry::AppDownloadsLostTelemetry(QtAppTelemetryModule* telemetry,
                                                     QSharedPointer<AppQSettingsInSystem> settings, bool portable,
                                                     QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                                     QObject* parent)
    : QObject(parent), m_telemetry(telemetry), m_settings(std::move(settings)), m_keeper(std::move(keeper))
{
    // The slots use both pointers unchecked; leaving here means that nothing is connected or
    // queued to reach them.
    if (portable || !m_settings || !m_keeper)
        return;
    m_lastState = m_settings->downloadsListState();
    // The keeper must already be filled, or a list loaded later would pass for a lost one. A
    // stored EmptyList with an empty keeper counts as a loss only while the flag of an earlier run
    // is set.
    const bool lost = m_settings->gotLostDownloads()
                   || (m_lastState == AppQSettingsInSystem::ListWithDownloads && m_keeper->isEmpty());
    // Queued, so the report starts from the event loop, after the constructor has finished.
    if (lost)
        QMetaObject::invokeMethod(this, &AppDownloadsLostTelemetry::onLostDownloads, Qt::QueuedConnection);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AppDownloadsLostTelemetry::updateDownloadsListState);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::added, this,
            &AppDownloadsLostTelemetry::updateDownloadsListState);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AppDownloadsLostTelemetry::updateDownloadsListState);
    // Must come after the comparison above, because it overwrites the state of the previous run.
    updateDownloadsListState();
}

AppDownloadsLostTelemetry::~AppDownloadsLostTelemetry()
{
    // The lambda uses members that are destroyed before QObject's destructor would drop the
    // connection.
    disconnect(m_answerConnection);
}

void AppDownloadsLostTelemetry::updateDownloadsListState()
{
    const int state =
        m_keeper->isEmpty() ? AppQSettingsInSystem::EmptyList : AppQSettingsInSystem::ListWithDownloads;
    // Only a switch between empty and not empty is written; going from one download to two costs
    // no sync.
    if (state == m_lastState)
        return;
    m_lastState = state;
    m_settings->setDownloadsListState(state);
    // A crash must not leave the state of a run before.
    m_settings->sync();
}

void AppDownloadsLostTelemetry::onLostDownloads()
{
    OMX_LOG_DEFAULT << "[AppDownloadsLostTelemetry]: WARNING: lost downloads!";
    // The stored state may already say EmptyList, so this flag is what makes the next start report
    // again.
    m_settings->setGotLostDownloads(true);
    m_settings->sync();
    const auto sender = m_telemetry ? m_telemetry->m_sender : nullptr;
    const auto counter = m_telemetry ? m_telemetry->m_itemIdCounter : nullptr;
    if (!sender || !counter)
        return;
    const qint64 id = counter->fetch_add(1);
    disconnect(m_answerConnection);
    // Connected before sending so that no answer is missed. The signal also fires for items of
    // other senders of events, hence the comparison of ids.
    m_answerConnection = connect(sender.data(), &QtAppTelemetrySender::finishedItem, this,
                                 [this, id](qint64 finishedId, const AbstractError& error) {
                                     if (finishedId != id)
                                         return;
                                     disconnect(m_answerConnection);
                                     if (error.code == 0) {
                                         m_settings->setGotLostDownloads(false);
                                         m_settings->sync();
                                     }
                                 });
    sender->send(id, true, QStringLiteral("debug"), QStringLiteral("lostDownloads"));
}
