/*
 * On connecting, starts the time limit and sends its own level; the messages that come in then
 * fill in two verdicts. The peer's level gives m_ownVerdict, which is sent back, and the peer's
 * answer gives m_peerVerdict. evaluate() sets the switch and emits finished() once neither is -1,
 * whichever came last.
 */
#include "qtlxipchandshakepart.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "qtapplogstream.h"

QtLxIpcHandshakePart::QtLxIpcHandshakePart(QSharedPointer<QtToggleSwitchSimpleObject> handshakeSwitch, int apiLevel,
                                           int minPeerApiLevel, int timeoutMs, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_switch(std::move(handshakeSwitch)), m_apiLevel(apiLevel),
      m_minPeerApiLevel(minPeerApiLevel), m_timeoutMs(timeoutMs)
{
}

void QtLxIpcHandshakePart::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected) {
        dropTimer();
        // The verdicts and the switch stay until the next connection's messages.
        return;
    }
    if (m_timer)
        return;
    // A limit of 0 means no limit. The timer runs before the level is sent, so an immediate reply
    // finds it in place.
    if (m_timeoutMs != 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(m_timeoutMs);
        connect(m_timer.data(), &QTimer::timeout, this, [this] { emit finished(false); });
        m_timer->start();
    }
    emit sendLx({{"name", name()}, {"reason", "handshake"}, {"apiLevel", m_apiLevel}});
}

void QtLxIpcHandshakePart::processLx(QVariantHash hash)
{
    const QString reason = hash.value("reason").toString();
    if (reason == "handshake") {
        // A missing or unreadable level becomes 0 through toInt(), so it fails against a minimum
        // of 1.
        const int level = hash.value("apiLevel").toInt();
        m_ownVerdict = level >= m_minPeerApiLevel ? 1 : 0;
        evaluate();
        QVariantHash verdict {{"name", name()}, {"reason", "result"}, {"result", m_ownVerdict == 1}};
        if (m_ownVerdict != 1)
            verdict.insert("error", toVariantHash(genericError(13, OMX_SOURCE)));
        emit sendLx(verdict);
    } else if (reason == "result") {
        m_peerVerdict = hash.value("result").toBool() ? 1 : 0;
        evaluate();
    }
}

void QtLxIpcHandshakePart::dropTimer()
{
    if (m_timer) {
        m_timer->stop();
        // Not deleted directly, since a slot on finished(false) may end the connection and so get
        // here from within the timer's own signal.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void QtLxIpcHandshakePart::evaluate()
{
    dropTimer();
    if (m_ownVerdict == -1 || m_peerVerdict == -1)
        return;
    const bool ok = m_ownVerdict == 1 && m_peerVerdict == 1;
    if (m_switch)
        m_switch->setSwitchedOn(ok);
    emit finished(ok);
}
