#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QTimer>

#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractlxipcpart.h"

// The part "handshake": each end announces its protocol level, judges the
// peer's against the lowest level it accepts and tells the peer its verdict.
// The handshake switch (the connection's handshake gate) goes on only when
// both verdicts are positive.
class QtLxIpcHandshakePart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    QtLxIpcHandshakePart(QSharedPointer<QtToggleSwitchSimpleObject> handshakeSwitch, int apiLevel,
                         int minPeerApiLevel, int timeoutMs, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("handshake"); }

signals:
    void finished(bool isOk);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    void evaluate();
    void dropTimer();

    QSharedPointer<QtToggleSwitchSimpleObject> m_switch;
    int m_apiLevel;
    int m_minPeerApiLevel;
    int m_timeoutMs;
    int m_ownVerdict = -1;
    int m_peerVerdict = -1;
    QPointer<QTimer> m_timer;
};
