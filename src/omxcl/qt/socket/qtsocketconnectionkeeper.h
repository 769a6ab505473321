#pragma once

#include <QSharedPointer>
#include <QTimer>

#include "qtabstractsocket.h"
#include "qtsteadyclock.h"

// Keeps one client socket connected to one address: reconnects after every
// loss with a delay growing from a minimum to a maximum; a proxy-authentication
// failure waits until credentials are supplied.
class QtSocketConnectionKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 resetThresholdMs = 3000;

    QtSocketConnectionKeeper(QSharedPointer<QtAbstractSocket> socket, QObject* parent = nullptr);

    void setServerAddress(const QtSocketAddress& address);
    void setReconnectDelays(int minimumMs, int maximumMs);

    int minimumDelay() const { return m_minDelay; }
    int maximumDelay() const { return m_maxDelay; }
    int currentDelay() const { return m_currentDelay; }
    // The wait of the scheduled reconnection, -1 when none is scheduled.
    int scheduledDelayMs() const;
    bool isEnabled() const { return m_enabled; }

    // For tests: the clock that measures how long a connection lasted.
    void setClock(QtSteadyClock::Source clock);

public slots:
    void enable(bool value);
    void forceConnect();
    void onGotProxyAuth();

private slots:
    void onSocketStateChanged();
    void onScheduledReconnect();

private:
    void connectIfPossible();
    void scheduleReconnect();
    bool lostToProxyAuth() const;

    QSharedPointer<QtAbstractSocket> m_socket;
    bool m_enabled = false;
    QtSocketAddress m_address;
    int m_minDelay = 300;
    int m_currentDelay = 300;
    int m_maxDelay = 3000;
    qint64 m_connectedSince = -1;
    bool m_scheduled = false;
    QTimer m_timer;
    QtSteadyClock::Source m_clock = QtSteadyClock::system();
};
