#pragma once

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariantHash>

#include "qtabstractlxipcpart.h"

// Two parts cross-wired through queued calls, as two ends of one connection
// without a socket: what one sends the other processes on the next event
// loop pass. The test says when the connection comes up and goes down, and
// reads what travelled each way.
class PartPair : public QObject
{
    Q_OBJECT
public:
    PartPair(QSharedPointer<QtAbstractLxIpcPart> a, QSharedPointer<QtAbstractLxIpcPart> b) : a(a), b(b)
    {
        connect(a.data(), &QtAbstractLxIpcPart::sendLx, this, [this](QVariantHash m) {
            fromA.append(m);
            if (linked)
                QMetaObject::invokeMethod(this->b.data(), "processLx", Qt::QueuedConnection, Q_ARG(QVariantHash, m));
        });
        connect(b.data(), &QtAbstractLxIpcPart::sendLx, this, [this](QVariantHash m) {
            fromB.append(m);
            if (linked)
                QMetaObject::invokeMethod(this->a.data(), "processLx", Qt::QueuedConnection, Q_ARG(QVariantHash, m));
        });
    }

    // Up or down for both ends; the pair carries messages only while up.
    void setConnected(bool up)
    {
        linked = up;
        a->onConnectChanged(up);
        b->onConnectChanged(up);
        settle();
    }
    // Runs the event loop until no queued call is left.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // The reasons sent, in order.
    static QStringList reasons(const QList<QVariantHash>& sent)
    {
        QStringList r;
        for (const auto& m : sent)
            r.append(m.value(QStringLiteral("reason")).toString());
        return r;
    }
    void clear()
    {
        fromA.clear();
        fromB.clear();
    }

    QSharedPointer<QtAbstractLxIpcPart> a;
    QSharedPointer<QtAbstractLxIpcPart> b;
    bool linked = false;
    QList<QVariantHash> fromA;
    QList<QVariantHash> fromB;
};
