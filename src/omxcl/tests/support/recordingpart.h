#pragma once

#include "qtabstractlxipcpart.h"

// A part that records what reaches it and can talk on demand.
class RecordingPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit RecordingPart(const QString& name = {}, QObject* parent = nullptr)
        : QtAbstractLxIpcPart(parent), name(name)
    {
    }
    void processLx(QVariantHash hash) override { received.append(hash); }
    void onConnectChanged(bool connected) override
    {
        QtAbstractLxIpcPart::onConnectChanged(connected);
        connectCalls.append(connected);
        if (connected && !greeting.isEmpty())
            emit sendLx(greeting);
    }
    void say(const QString& reason) { emit sendLx({{"name", name}, {"reason", reason}}); }
    using QtAbstractLxIpcPart::setReady;
    using QtAbstractLxIpcPart::setRequiringServer;

    QString name;
    QList<QVariantHash> received;
    QList<bool> connectCalls;
    QVariantHash greeting;
};
