/*
 * Holds up the end of a desktop session until it is settled whether running work may be lost. Qt's
 * commitDataRequest arrives in onCommitDataRequest, which wraps the session manager in a
 * SessionEnd and passes it to handleSessionEnd. That method puts the question through the quit
 * confirmation manager and turns a no into cancel(). The decision thus depends on the small
 * interface and not on QSessionManager itself.
 */
#include "core/appquitconfirmationatosshutdownmanager.h"

#include <QGuiApplication>
#include <QSessionManager>

#include "core/appquitconfirmationuimanager.h"
#include "qtapplogstream.h"

namespace {
class QtSessionEnd : public AppQuitConfirmationAtOsShutdownManager::SessionEnd
{
public:
    explicit QtSessionEnd(QSessionManager& manager) : m_manager(manager) {}
    bool allowsInteraction() override { return m_manager.allowsInteraction(); }
    void release() override { m_manager.release(); }
    void cancel() override { m_manager.cancel(); }

private:
    QSessionManager& m_manager;
};
} // namespace

AppQuitConfirmationAtOsShutdownManager::AppQuitConfirmationAtOsShutdownManager(
    QSharedPointer<AppQuitConfirmationUiManager> quitConfirmation, QObject* parent)
    : QObject(parent)
    , m_quitConfirmation(std::move(quitConfirmation))
{
    // Direct: the session manager waits while the question is open.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                &AppQuitConfirmationAtOsShutdownManager::onCommitDataRequest, Qt::DirectConnection);
}

void AppQuitConfirmationAtOsShutdownManager::onCommitDataRequest(QSessionManager& m)
{
    QtSessionEnd session(m);
    handleSessionEnd(session);
}

void AppQuitConfirmationAtOsShutdownManager::handleSessionEnd(SessionEnd& session)
{
    // Permission to interact is asked for last, so it is requested only when there is a question
    // to put.
    if (!m_quitConfirmation || !m_quitConfirmation->needsConfirmation() || !session.allowsInteraction())
        return;
    // A synchronous question is answered before requestConfirmation returns;
    // with nobody to ask, the answer is a yes that is not kept.
    bool answered = false;
    bool answer = false;
    // The lambda writes to locals of this call, so it has to be disconnected before the method
    // returns.
    const auto connection = connect(m_quitConfirmation.data(), &AppQuitConfirmationUiManager::confirmationResult, this,
                                    [&](bool confirmed) {
                                        answered = true;
                                        answer = confirmed;
                                    },
                                    Qt::DirectConnection);
    m_quitConfirmation->requestConfirmation(true);
    disconnect(connection);
    // Without a result during the call the kept answer counts; it was not yet a yes when checked
    // above.
    const bool confirmed = answered ? answer : m_quitConfirmation->isConfirmed();
    session.release();
    if (!confirmed) {
        OMX_LOG_DEFAULT << "[AppQuitConfirmationAtOsShutdownManager]: the user keeps the session for running operations";
        session.cancel();
    }
}
