#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>

// Deleter of shared pointers to objects that may live in another thread than
// the one that drops the last reference: in the object's own thread it
// deletes at once, elsewhere it leaves the deletion to that thread's loop.
struct QtThreadAwareDeleter
{
    void operator()(QObject* object) const
    {
        if (!object)
            return;
        if (object->thread() == QThread::currentThread())
            delete object;
        else
            object->deleteLater();
    }

    template <class T>
    static QSharedPointer<T> share(T* object)
    {
        return QSharedPointer<T>(object, QtThreadAwareDeleter());
    }
};
