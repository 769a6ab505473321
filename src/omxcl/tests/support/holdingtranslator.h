#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <functional>

// Holds a text asked for under one context in any thread but its own until
// `release` says so (at most 10 s): a test's way to stop another thread's
// handler in the middle of its work, where it names something for the user.
class HoldingTranslator : public QTranslator
{
public:
    QByteArray context;
    std::function<bool()> release;
    mutable std::atomic<bool> held{false};

    bool isEmpty() const override { return false; }
    QString translate(const char* ctx, const char*, const char* = nullptr, int = -1) const override
    {
        if (QThread::currentThread() != thread() && context == ctx && release) {
            held = true;
            QDeadlineTimer deadline(10000);
            while (!release() && !deadline.hasExpired())
                QThread::msleep(1);
        }
        return {};
    }
};
