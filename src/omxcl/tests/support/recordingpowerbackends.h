#pragma once

#include "os/power/oscomputershutdown.h"
#include "os/power/ossleepinhibitor.h"

#include <QStringList>
#include <QThread>

// Power back ends that only record what they were asked, with the thread
// that asked, for tests of the code that drives them.
class RecordingSleepInhibitor : public OsSleepInhibitor
{
public:
    void acquire(const QString& appName, const QString& reason) override
    {
        calls << QStringLiteral("acquire:%1:%2").arg(appName, reason);
        held = true;
    }
    void release() override
    {
        calls << QStringLiteral("release");
        held = false;
    }

    QStringList calls;
    bool held = false;
};

class RecordingComputerShutdown : public OsComputerShutdown
{
public:
    explicit RecordingComputerShutdown(QList<int>* kinds, QList<QThread*>* threads = nullptr)
        : m_kinds(kinds), m_threads(threads)
    {
    }
    bool perform(int kind) override
    {
        m_kinds->append(kind);
        if (m_threads)
            m_threads->append(QThread::currentThread());
        return true;
    }

private:
    QList<int>* m_kinds;
    QList<QThread*>* m_threads;
};
