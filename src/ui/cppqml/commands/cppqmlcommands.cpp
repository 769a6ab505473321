#include "cppqmlcommands.h"

#include "apprcclientmanager.h"
#include "appurlcallprocessor.h"

CppQmlCommands::CppQmlCommands(QWeakPointer<AppRcClientManager> clientManager,
                               AppUrlCallProcessor* urlCallProcessor, QObject* parent)
    : QObject(parent), m_clientManager(std::move(clientManager)), m_urlCallProcessor(urlCallProcessor)
{
}

void CppQmlCommands::initialize()
{
    if (!m_urlCallProcessor)
        return;
    connect(m_urlCallProcessor, &AppUrlCallProcessor::remoteControl, this, &CppQmlCommands::onRemoteControl,
            Qt::UniqueConnection);
    // A link that came before the interface was ready is not lost.
    if (m_urlCallProcessor->hasRemoteControlCall())
        onRemoteControl();
}

void CppQmlCommands::onRemoteControl()
{
    if (!m_clientManager || !m_urlCallProcessor)
        return;
    const auto [remoteId, password] = m_urlCallProcessor->takeRemoteControlCall();
    if (remoteId.isEmpty())
        return;
    // Held, not stored: a web page must not be able to plant a password.
    m_pendingRemoteId = remoteId;
    m_pendingPassword = password;
    emit showConnectToRemoteAppUi(remoteId);
}

void CppQmlCommands::applyPendingPassword(const QString& remoteId)
{
    if (remoteId.isEmpty() || remoteId != m_pendingRemoteId)
        return;
    const QString password = m_pendingPassword;
    m_pendingRemoteId.clear();
    m_pendingPassword.clear();
    if (password.isEmpty())
        return;
    if (auto manager = m_clientManager.toStrongRef())
        manager->setRemotePassword(remoteId, password);
}
