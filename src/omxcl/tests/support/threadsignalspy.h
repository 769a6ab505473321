#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

// QSignalSpy records in the emitting thread, so a test thread reading it while
// another thread emits races with it. This spy lives in the thread that makes
// it and records each emit through that thread's queue, in emit order.
class ThreadSignalSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template <typename Sender, typename Signal>
    ThreadSignalSpy(const Sender* sender, Signal signal)
    {
        connect(
            sender, signal, this, [this](const auto&... args) { append(QList<QVariant>{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }
};
