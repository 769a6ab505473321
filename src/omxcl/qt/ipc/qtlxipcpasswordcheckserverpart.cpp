/*
 * Answers state requests from the switch itself and hands submitted passwords to a
 * QtPasswordCheck, whose verdict comes back through its result signal to onResult(). That can
 * happen before checkEqual() returns or, after failures, seconds later.
 */
#include "qtlxipcpasswordcheckserverpart.h"

QtLxIpcPasswordCheckServerPart::QtLxIpcPasswordCheckServerPart(
    const QString& partName, QSharedPointer<QtToggleSwitchSimpleObject> authorizedSwitch,
    QSharedPointer<QtPasswordCheck> check, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_name(partName), m_switch(std::move(authorizedSwitch)), m_check(std::move(check))
{
    if (m_check) {
        // The result signal reaches every part connected to the same check; the id lets onResult()
        // pick out its own.
        m_checkId = m_check->nextCheckId();
        connect(m_check.data(), &QtPasswordCheck::result, this, &QtLxIpcPasswordCheckServerPart::onResult);
    }
}

void QtLxIpcPasswordCheckServerPart::processLx(QVariantHash hash)
{
    const QString reason = hash.value("reason").toString();
    if (reason == "requestAuthorizationStatus") {
        emit sendLx({{"name", m_name},
                     {"reason", "authorizationStatus"},
                     {"result", m_switch && m_switch->isSwitchedOn()}});
    } else if (reason == "authorize" && m_check) {
        m_check->checkEqual(m_checkId, hash.value("password").toString());
    }
}

void QtLxIpcPasswordCheckServerPart::onResult(int checkId, bool isEqual)
{
    if (checkId != m_checkId)
        return;
    // Switched before the reply goes out, so the gate is open when the client reacts. A wrong
    // password leaves the switch as it is.
    if (isEqual && m_switch)
        m_switch->setSwitchedOn(true);
    emit sendLx({{"name", m_name}, {"reason", "authorizeResult"}, {"result", isEqual}});
}

void QtLxIpcPasswordCheckServerPart::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected && m_switch)
        m_switch->setSwitchedOn(false);
}
