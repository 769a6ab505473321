/*
 * Sends the state of a switch to the peer. One slot serves both the object's change signal and an
 * incoming query, so both produce the same message.
 */
#include "lxipctoggleswitchobjectserver.h"

LxIpcToggleSwitchObjectServer::LxIpcToggleSwitchObjectServer(QString partName,
                                                             QSharedPointer<QtToggleSwitchObject> object,
                                                             QObject* parent)
    : QtAbstractLxIpcPart(parent), m_partName(std::move(partName)), m_object(std::move(object))
{
    connect(m_object.data(), &QtToggleSwitchObject::switchedOnChanged, this,
            &LxIpcToggleSwitchObjectServer::onObjectSwitchedOnChanged);
}

void LxIpcToggleSwitchObjectServer::processLx(QVariantHash hash)
{
    // Only the reason is looked at: a "value" sent by the peer is ignored, so this end never
    // changes the switch.
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("switchedOn"))
        onObjectSwitchedOnChanged();
}

void LxIpcToggleSwitchObjectServer::onObjectSwitchedOnChanged()
{
    // The state is read from the object at this moment, as a query brings no value to pass on.
    emit sendLx({{QStringLiteral("name"), m_partName},
                 {QStringLiteral("reason"), QStringLiteral("switchedOn")},
                 {QStringLiteral("value"), m_object->isSwitchedOn()}});
}
