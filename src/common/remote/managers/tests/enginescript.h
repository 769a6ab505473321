#pragma once

#include <QSharedPointer>
#include <QVariantHash>

#include "partpair.h"
#include "recordingpart.h"

// A client part on a pair whose other end is a scripted engine: the test
// says what the engine sends and reads what reached it.
template <class Client>
struct EngineScript
{
    template <class... Args>
    explicit EngineScript(const QString& name, Args&&... args)
        : client(QSharedPointer<Client>::create(std::forward<Args>(args)...)),
          engine(QSharedPointer<RecordingPart>::create(name)), pair(client, engine)
    {
    }
    // One event from the engine, delivered before this returns.
    void send(const QString& reason, QVariantHash keys = {})
    {
        keys.insert(QStringLiteral("name"), engine->name);
        keys.insert(QStringLiteral("reason"), reason);
        emit engine->sendLx(keys);
        PartPair::settle();
    }
    // The last request that reached the engine, or an empty map.
    QVariantHash last() const { return engine->received.isEmpty() ? QVariantHash() : engine->received.last(); }
    QStringList reasons() const { return PartPair::reasons(engine->received); }

    QSharedPointer<Client> client;
    QSharedPointer<RecordingPart> engine;
    PartPair pair;
};
