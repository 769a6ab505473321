#pragma once

#include <QMutex>
#include <QString>

class QThread;

// A thread of the module's own, started at its first use and ended when the
// module's library goes.
class WwwModuleThread
{
public:
    explicit WwwModuleThread(QString name) : m_name(std::move(name)) {}
    ~WwwModuleThread();
    WwwModuleThread(const WwwModuleThread&) = delete;
    WwwModuleThread& operator=(const WwwModuleThread&) = delete;

    QThread* get();

private:
    QString m_name;
    QMutex m_mutex;
    QThread* m_thread = nullptr;
};
