#pragma once

#include "qt/misc/qtabstracttoggleswitchsimpleobject.h"
#include "qt/network/qtnetworkinformation.h"

#include <QSharedPointer>

// On while the engine may use the present networks: every present type is in
// the allowed mask. A mask holding Unknown allows every network; so does a
// set of nothing but Unknown (what this platform reports), which names no
// network that a mask could forbid.
class QtUsingAllowedNetworkMonitor : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    explicit QtUsingAllowedNetworkMonitor(QSharedPointer<QtNetworkInformation> networkInformation,
                                          QObject* parent = nullptr);

    int allowedNetworkTypes() const { return m_allowedTypes; }
    // 1 allows every network; 6 Ethernet and WLAN only.
    void setAllowedNetworkTypes(int mask);

private slots:
    void update();

private:
    QSharedPointer<QtNetworkInformation> m_networkInformation;
    int m_allowedTypes = 1;
};
