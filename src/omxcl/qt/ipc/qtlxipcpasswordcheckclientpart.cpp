/*
 * Asks for the authorization state as soon as it hears of a connection, and lets the answer choose
 * the next step: open the gate, submit the stored password or emit unauthorized(). A password
 * given to authorize() is sent in the same form, and its outcome comes back as authorizeResult.
 */
#include "qtlxipcpasswordcheckclientpart.h"

QtLxIpcPasswordCheckClientPart::QtLxIpcPasswordCheckClientPart(
    const QString& partName, QSharedPointer<QtToggleSwitchSimpleObject> authorizedSwitch,
    const QString& storedPassword, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_name(partName), m_switch(std::move(authorizedSwitch)), m_password(storedPassword)
{
}

void QtLxIpcPasswordCheckClientPart::sendAuthorize(const QString& password)
{
    emit sendLx({{"name", m_name}, {"reason", "authorize"}, {"password", password}});
}

void QtLxIpcPasswordCheckClientPart::authorize(QString password, bool savePassword)
{
    if (savePassword)
        m_password = password;
    sendAuthorize(password);
}

void QtLxIpcPasswordCheckClientPart::processLx(QVariantHash hash)
{
    const QString reason = hash.value("reason").toString();
    if (reason == "authorizationStatus") {
        // Already authorized: the gate opens without authorized(), which only follows a submitted
        // password.
        if (hash.value("result").toBool()) {
            if (m_switch)
                m_switch->setSwitchedOn(true);
        } else if (!m_password.isEmpty()) {
            sendAuthorize(m_password);
        } else {
            emit unauthorized();
        }
    } else if (reason == "authorizeResult") {
        if (hash.value("result").toBool()) {
            // The switch goes first, so a slot on authorized() can already send through the gate.
            if (m_switch)
                m_switch->setSwitchedOn(true);
            emit authorized();
        } else {
            // Otherwise the next connection would submit the rejected password again.
            m_password.clear();
            emit unauthorized();
        }
    }
}

void QtLxIpcPasswordCheckClientPart::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{"name", m_name}, {"reason", "requestAuthorizationStatus"}});
    else if (m_switch)
        m_switch->setSwitchedOn(false);
}
