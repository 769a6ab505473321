/*
 * Takes a remote-control call from the URL processor, holds its id and password, and asks the
 * interface to show the connect dialog. The password is saved only when applyPendingPassword() is
 * called later with the same id.
 */
#include "cppqmlcommands.h"

#include "apprcpasswordssqltable.h"
#include "appurlcallprocessor.h"
#include "qtapplogstream.h"

CppQmlCommands::CppQmlCommands(QWeakPointer<AppRcPasswordsSqlTable> savedPasswords,
                               AppUrlCallProcessor* urlCallProcessor, QObject* parent)
    : QObject(parent), m_savedPasswords(std::move(savedPasswords)), m_urlCallProcessor(urlCallProcessor)
{
}

void CppQmlCommands::initialize()
{
    if (!m_urlCallProcessor)
        return;
    // A second initialize() must not connect again, or one link would be handled twice.
    connect(m_urlCallProcessor, &AppUrlCallProcessor::remoteControl, this, &CppQmlCommands::onRemoteControl,
            Qt::UniqueConnection);
    // A link that came before the interface was ready is not lost.
    if (m_urlCallProcessor->hasRemoteControlCall())
        onRemoteControl();
}

void CppQmlCommands::onRemoteControl()
{
    // Checked before taking the call, which otherwise would be removed from the processor and
    // lost.
    if (!m_savedPasswords || !m_urlCallProcessor)
        return;
    const auto [remoteId, password] = m_urlCallProcessor->takeRemoteControlCall();
    if (remoteId.isEmpty())
        return;
    // Held, not stored: a web page must not be able to plant a password.
    OMX_LOG_DEFAULT << "[CppQmlCommands]: a link asks to connect to the remote application " << remoteId;
    // A newer link replaces the pair still waiting.
    m_pendingRemoteId = remoteId;
    m_pendingPassword = password;
    emit showConnectToRemoteAppUi(remoteId);
}

void CppQmlCommands::applyPendingPassword(const QString& remoteId)
{
    // Another id leaves the waiting pair untouched.
    if (remoteId.isEmpty() || remoteId != m_pendingRemoteId)
        return;
    // Copied and cleared first, so a password is used at most once.
    const QString password = m_pendingPassword;
    m_pendingRemoteId.clear();
    m_pendingPassword.clear();
    if (password.isEmpty())
        return;
    if (const auto passwords = m_savedPasswords.toStrongRef())
        passwords->rememberPassword(remoteId, password);
}
