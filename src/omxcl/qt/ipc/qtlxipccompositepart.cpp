/*
 * Looks up each message's name in m_parts and passes it on only if the entry's gates are open,
 * inwards through processLx() and outwards through onPartSendLx(). News of a connection obeys the
 * same gates: onConnectChanged() tells the parts that are open, and onTsoChanged() catches up with
 * the others when a gate opens later. Entry::toldConnected records who has been told, so that a
 * part hears of a disconnection only after a connection. The states of the parts are folded into
 * one: ready when all are, requiring the server when one is.
 */
#include "qtlxipccompositepart.h"

#include "qtapplogstream.h"

QtLxIpcCompositePart::QtLxIpcCompositePart(QSharedPointer<QtToggleSwitchObject> authorizedGate,
                                           QSharedPointer<QtToggleSwitchObject> handshakeGate, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_authorizedGate(std::move(authorizedGate)), m_handshakeGate(std::move(handshakeGate))
{
    // Queued: the gates may live elsewhere; the reaction always runs later here.
    for (const auto& gate : {m_authorizedGate, m_handshakeGate}) {
        // A missing gate is allowed and counts as open in areGatesOpen() and isOpen().
        if (gate)
            connect(gate.data(), &QtToggleSwitchObject::switchedOnChanged, this, &QtLxIpcCompositePart::onTsoChanged,
                    Qt::QueuedConnection);
    }
}

bool QtLxIpcCompositePart::areGatesOpen() const
{
    return (!m_authorizedGate || m_authorizedGate->isSwitchedOn()) &&
           (!m_handshakeGate || m_handshakeGate->isSwitchedOn());
}

bool QtLxIpcCompositePart::isOpen(const Entry& e) const
{
    // A gate matters only to an entry that needs it: with the handshake gate open and the
    // authorized gate shut, an entry that needs just the handshake passes.
    return (!e.needsAuthorized || !m_authorizedGate || m_authorizedGate->isSwitchedOn()) &&
           (!e.needsHandshake || !m_handshakeGate || m_handshakeGate->isSwitchedOn());
}

void QtLxIpcCompositePart::addPart(const QString& name, QSharedPointer<QtAbstractLxIpcPart> part,
                                   bool needsAuthorized, bool needsHandshake)
{
    // The first part under a name keeps it; a later one is ignored and not even connected.
    if (name.isEmpty() || !part || m_parts.contains(name))
        return;
    Entry e;
    e.part = part;
    e.needsAuthorized = needsAuthorized;
    e.needsHandshake = needsHandshake;
    m_parts.insert(name, e);
    m_order.append(name);
    connect(part.data(), &QtAbstractLxIpcPart::sendLx, this, &QtLxIpcCompositePart::onPartSendLx);
    connect(part.data(), &QtAbstractLxIpcPart::readyStateChanged, this, &QtLxIpcCompositePart::onPartReadyStateChanged);
    connect(part.data(), &QtAbstractLxIpcPart::requiringServerChanged, this,
            &QtLxIpcCompositePart::onPartRequiringServerChanged);
    if (!part->isReady()) {
        OMX_LOG_DEFAULT << "[QtLxIpcCompositePart #" << static_cast<const void*>(this) << "]: <" << name
                        << "> ready: " << 0;
        makeReady(false);
    }
    if (!isRequiringServer() && part->isRequiringServer())
        setRequiringServer(true);
}

void QtLxIpcCompositePart::processLx(QVariantHash hash)
{
    const QString name = hash.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return;
    auto it = m_parts.constFind(name);
    if (it == m_parts.constEnd() || !isOpen(it.value()))
        return;
    // A copy of the pointer keeps the part alive during the call, whatever happens to the table
    // meanwhile.
    const QSharedPointer<QtAbstractLxIpcPart> part = it->part;
    part->processLx(std::move(hash));
}

void QtLxIpcCompositePart::onPartSendLx(QVariantHash hash)
{
    const QString name = hash.value(QStringLiteral("name")).toString();
    auto it = m_parts.constFind(name);
    // The name in the message decides, not the sender, so a message under an unregistered name is
    // dropped.
    if (it == m_parts.constEnd() || !isOpen(it.value()))
        return;
    emit sendLx(hash);
}

void QtLxIpcCompositePart::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    m_compositeConnected = connected;
    // Works on a copy of the names and looks each one up again, since a part's reaction may add
    // parts, and an insertion into a QHash can invalidate iterators.
    const QStringList names = m_parts.keys();
    for (const QString& name : names) {
        auto it = m_parts.find(name);
        if (it == m_parts.end() || it->toldConnected == connected)
            continue;
        // Only a connection is held back; a disconnection is passed on even if the gate has shut
        // since.
        if (connected && !isOpen(it.value()))
            continue;
        it->toldConnected = connected;
        const QSharedPointer<QtAbstractLxIpcPart> part = it->part;
        part->onConnectChanged(connected);
    }
}

void QtLxIpcCompositePart::onTsoChanged()
{
    // The queued call can arrive after the connection has gone.
    if (!m_compositeConnected)
        return;
    const QStringList names = m_parts.keys();
    for (const QString& name : names) {
        auto it = m_parts.find(name);
        if (it == m_parts.end() || it->toldConnected || !isOpen(it.value()))
            continue;
        it->toldConnected = true;
        const QSharedPointer<QtAbstractLxIpcPart> part = it->part;
        part->onConnectChanged(true);
    }
}

QString QtLxIpcCompositePart::nameOf(QObject* part) const
{
    for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
        if (it->part.data() == part)
            return it.key();
    }
    return {};
}

void QtLxIpcCompositePart::onPartReadyStateChanged(bool isReady)
{
    const QString name = nameOf(sender());
    if (!name.isEmpty())
        OMX_LOG_DEFAULT << "[QtLxIpcCompositePart #" << static_cast<const void*>(this) << "]: <" << name
                        << "> ready: " << (isReady ? 1 : 0);
    if (!isReady) {
        // The parameter hides the member function, hence this->.
        if (this->isReady())
            makeReady(false);
        return;
    }
    if (this->isReady())
        return;
    for (const auto& e : std::as_const(m_parts)) {
        if (!e.part->isReady())
            return;
    }
    makeReady(true);
}

void QtLxIpcCompositePart::makeReady(bool ready)
{
    if (ready == isReady())
        return;
    OMX_LOG_DEFAULT << "[QtLxIpcCompositePart #" << static_cast<const void*>(this) << "]: ready: " << (ready ? 1 : 0);
    setReady(ready);
}

void QtLxIpcCompositePart::onPartRequiringServerChanged(bool isRequiring)
{
    if (isRequiring) {
        setRequiringServer(true);
        return;
    }
    // One part giving up the server isn't enough: the others are asked first.
    for (const auto& e : std::as_const(m_parts)) {
        if (e.part->isRequiringServer())
            return;
    }
    setRequiringServer(false);
}
