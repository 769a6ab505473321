#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the kernel's links or IPv4/IPv6 routes change, from a netlink
// route socket of the constructing thread's network namespace: the routing
// tables then need no reading in between.
class QtNetlinkRouteWatcher : public QObject
{
    Q_OBJECT
public:
    explicit QtNetlinkRouteWatcher(QObject* parent = nullptr);
    ~QtNetlinkRouteWatcher() override;

    // False where the socket could not be made: nothing will be reported.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // Once per burst of messages read together.
    void changed();

private slots:
    void onReadable();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
