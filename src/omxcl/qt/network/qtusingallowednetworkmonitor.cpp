/*
 * Compares the present network types with an allowed mask and switches itself on or off. It judges
 * again when the mask is set or the network type changes.
 */
#include "qt/network/qtusingallowednetworkmonitor.h"

#include "qtapplogstream.h"

QtUsingAllowedNetworkMonitor::QtUsingAllowedNetworkMonitor(QSharedPointer<QtNetworkInformation> networkInformation,
                                                           QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent), m_networkInformation(std::move(networkInformation))
{
    if (m_networkInformation)
        connect(m_networkInformation.data(), &QtNetworkInformation::networkTypeChanged, this,
                &QtUsingAllowedNetworkMonitor::update);
    // Sets the first state, as the signal tells only of later changes.
    update();
}

void QtUsingAllowedNetworkMonitor::setAllowedNetworkTypes(int mask)
{
    m_allowedTypes = mask;
    update();
}

void QtUsingAllowedNetworkMonitor::update()
{
    constexpr int unknown = int(QtNetworkInformation::NetworkType::Unknown);
    bool on = true;
    if (!(m_allowedTypes & unknown)) {
        const int types = m_networkInformation ? m_networkInformation->networkTypes().toInt() : unknown;
        // With mask 6, types 2 pass, but types 10 fail because 10 & 6 is 2. No type at all passes
        // only under mask 0.
        if (types == unknown)
            on = true;
        else if (types != 0)
            on = (types & m_allowedTypes) == types;
        else
            on = m_allowedTypes == 0;
    }
    if (on == isSwitchedOn())
        return;
    OMX_LOG(1, 0x1) << "[QtUsingAllowedNetworkMonitor]: switchedOn: " << (on ? 1 : 0);
    setSwitchedOn(on);
}
