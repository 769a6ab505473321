#pragma once

#include <QMetaType>
#include <QString>

// Network settings of a consumer. Only the web module interprets them; the
// downloads here store them and pass them on.
struct AbstractNetworkConsumerSettings
{
    QString userAgent;
    QString clientTag;
    bool firstFlag = true;
    bool secondFlag = false;

    friend bool operator==(const AbstractNetworkConsumerSettings& a, const AbstractNetworkConsumerSettings& b)
    {
        return a.userAgent == b.userAgent && a.clientTag == b.clientTag && a.firstFlag == b.firstFlag &&
               a.secondFlag == b.secondFlag;
    }
    friend bool operator!=(const AbstractNetworkConsumerSettings& a, const AbstractNetworkConsumerSettings& b)
    {
        return !(a == b);
    }
};

Q_DECLARE_METATYPE(AbstractNetworkConsumerSettings)
