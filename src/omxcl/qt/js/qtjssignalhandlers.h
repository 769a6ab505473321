#pragma once

#include "qt/js/qtjstimers.h"

#include <QJSValue>
#include <QObject>

// Runs the script functions that signals call: the engine connects them
// itself, so without this door they would run outside the watch over calls.
class QtJsSignalHandlers : public QObject
{
    Q_OBJECT
public:
    explicit QtJsSignalHandlers(QObject* parent = nullptr);

    using CallGuard = QtJsTimers::CallGuard;
    void setCallGuard(CallGuard guard) { m_callGuard = std::move(guard); }

    // Replaces the engine's Function.prototype.connect/disconnect, so every
    // handler connected afterwards goes through run().
    static const char* installScript();

    Q_INVOKABLE void run(QJSValue handler);

private:
    CallGuard m_callGuard;
};
