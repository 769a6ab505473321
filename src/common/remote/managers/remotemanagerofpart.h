#pragma once

#include <QSharedPointer>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "qtthreadawaredeleter.h"

// A client part's manager: tracked, in the user interface's thread, and
// deleted there whoever drops it last.
template <class T, class... Args>
QSharedPointer<T> makeRemoteManager(QThread* uiThread, Args&&... args)
{
    auto* manager = trackQObject(new T(std::forward<Args>(args)...));
    if (uiThread)
        manager->moveToThread(uiThread);
    return QtThreadAwareDeleter::share(manager);
}
