#pragma once

#include <QObject>

// Mirrors the reachability Qt's network information reports (0 unknown,
// 1 disconnected, 2 local, 3 site, 4 online) and announces changes. The
// network type is always reported as unknown. Qt's backend (a plug-in; GLib's
// brings GIO and a thread of its own) is loaded once the reachability is
// read or listened to, not before: a process where nobody does never loads it.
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
    int reachability() const;
    // For a layer (or a test) that knows the types; the system's updates leave
    // them alone from then on.
    void setNetworkTypes(NetworkTypes types);

signals:
    void reachabilityChanged();
    void networkTypeChanged();

public slots:
    void forceUpdate();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private slots:
    void qt6UpdateNetworkTypeAndReachability();

private:
    void follow();
    void update(bool announce);

    bool m_following = false;
    int m_reachability = 0;
    NetworkTypes m_networkTypes = NetworkType::Unknown;
    bool m_networkTypesSet = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtNetworkInformation::NetworkTypes)
