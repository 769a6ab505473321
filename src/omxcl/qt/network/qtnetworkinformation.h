#pragma once

#include <QObject>

// Mirrors the reachability Qt's network information reports (0 unknown,
// 1 disconnected, 2 local, 3 site, 4 online) and announces changes. The
// network type is always reported as unknown.
class QtNetworkInformation : public QObject
{
    Q_OBJECT
public:
    enum class NetworkType
    {
        Unknown = 1,
        Ethernet = 2,
        WLAN = 4,
        Mobile = 8,
        Bluetooth = 16,
    };
    Q_DECLARE_FLAGS(NetworkTypes, NetworkType)
    Q_FLAG(NetworkTypes)

    explicit QtNetworkInformation(QObject* parent = nullptr);

    NetworkTypes networkTypes() const { return m_networkTypes; }
    int reachability() const { return m_reachability; }
    // For a layer (or a test) that knows the types; the system's updates leave
    // them alone from then on.
    void setNetworkTypes(NetworkTypes types);

signals:
    void reachabilityChanged();
    void networkTypeChanged();

public slots:
    void forceUpdate();

private slots:
    void qt6UpdateNetworkTypeAndReachability();

private:
    int m_reachability = 0;
    NetworkTypes m_networkTypes = NetworkType::Unknown;
    bool m_networkTypesSet = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtNetworkInformation::NetworkTypes)
