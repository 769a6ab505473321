#pragma once

#include <QSharedPointer>
#include <QTimer>

#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketlxipc.h"
#include "qtsteadyclock.h"

// Sends an empty message about once a minute and switches "not responding" on
// when the peer's own keep-alives stop arriving. Never closes the connection.
class QtLxIpcConnectionKeepAlive : public QObject
{
    Q_OBJECT
public:
    static constexpr int tickMs = 20000;
    static constexpr qint64 sendEveryMs = 60000;
    static constexpr qint64 graceAfterSendMs = 15000;
    static constexpr qint64 silentLimitMs = 120000;
    static constexpr int maxUnansweredSends = 10;

    QtLxIpcConnectionKeepAlive(QSharedPointer<QtAbstractSocketLxIpc> socket, QObject* parent = nullptr);

    QSharedPointer<QtToggleSwitchSimpleObject> notResponding() const { return m_notResponding; }
    bool isTicking() const { return m_timer.isActive(); }

    // For tests: the clock the tick reads.
    void setClock(QtSteadyClock::Source clock);

public slots:
    void doSendConnectionKeepAliveMessage();
    void onConnectChanged(bool connected);
    void onGotConnectionKeepAliveMessage();
    void onTimer();

private:
    void sendNow();

    QSharedPointer<QtAbstractSocketLxIpc> m_socket;
    QSharedPointer<QtToggleSwitchSimpleObject> m_notResponding;
    QTimer m_timer;
    qint64 m_lastSend = -1;
    qint64 m_lastReceipt = -1;
    int m_unansweredSends = 0;
    QtSteadyClock::Source m_clock = QtSteadyClock::system();
};
