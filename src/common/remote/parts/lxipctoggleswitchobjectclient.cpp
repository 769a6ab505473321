/*
 * Asks the peer for a switch's state and copies what comes back into a local switch object.
 * Answers and unasked reports look the same, so processLx handles both in one way.
 */
#include "lxipctoggleswitchobjectclient.h"

#include "app/qt/qtqobjectstracker.h"

LxIpcToggleSwitchObjectClient::LxIpcToggleSwitchObjectClient(QString partName, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_partName(std::move(partName)),
      m_switch(makeTrackedQObject<QtToggleSwitchSimpleObject>())
{
    setReady(false);
}

void LxIpcToggleSwitchObjectClient::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("switchedOn"))
        return;
    // The state is set before the part turns ready, so whoever reacts to readiness already reads
    // the received value.
    m_switch->setSwitchedOn(hash.value(QStringLiteral("value")).toBool());
    setReady(true);
}

void LxIpcToggleSwitchObjectClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{QStringLiteral("name"), m_partName}, {QStringLiteral("reason"), QStringLiteral("switchedOn")}});
    else
        setReady(false);
}
