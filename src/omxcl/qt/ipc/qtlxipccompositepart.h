#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QStringList>

#include "app/qt/qttoggleswitchobject.h"
#include "qtabstractlxipcpart.h"

// The root part of a connection: routes messages by "name" to its sub-parts
// and keeps both directions shut for a sub-part until its gates are open.
class QtLxIpcCompositePart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    QtLxIpcCompositePart(QSharedPointer<QtToggleSwitchObject> authorizedGate,
                         QSharedPointer<QtToggleSwitchObject> handshakeGate, QObject* parent = nullptr);

    void addPart(const QString& name, QSharedPointer<QtAbstractLxIpcPart> part, bool needsAuthorized,
                 bool needsHandshake);

    // true once every gate of this connection is open (or there are none):
    // the peer has proved itself and may send large messages.
    bool areGatesOpen() const;

    // The names of the parts in the order they were added.
    QStringList partNames() const { return m_order; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onPartReadyStateChanged(bool isReady);
    void onPartRequiringServerChanged(bool isRequiring);
    void onPartSendLx(QVariantHash hash);
    void onTsoChanged();

private:
    struct Entry
    {
        QSharedPointer<QtAbstractLxIpcPart> part;
        bool toldConnected = false;
        bool needsAuthorized = false;
        bool needsHandshake = false;
    };

    bool isOpen(const Entry& e) const;
    void makeReady(bool ready);
    QString nameOf(QObject* part) const;

    QSharedPointer<QtToggleSwitchObject> m_authorizedGate;
    QSharedPointer<QtToggleSwitchObject> m_handshakeGate;
    QHash<QString, Entry> m_parts;
    QStringList m_order;
    bool m_compositeConnected = false;
};
