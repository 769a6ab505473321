#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <memory>

// Owning pointers to QObjects that are released with deleteLater, so calls
// already queued to them still run; an object destroyed by other means (its
// parent) is not touched again.
struct QtDeleteLater
{
    template <class T>
    static QSharedPointer<T> share(T* object)
    {
        QPointer<QObject> guard(object);
        return QSharedPointer<T>(object, [guard](T*) {
            if (guard) {
                guard->setParent(nullptr);
                guard->deleteLater();
            }
        });
    }

    struct Deleter
    {
        void operator()(QObject* object) const
        {
            if (object) {
                object->setParent(nullptr);
                object->deleteLater();
            }
        }
    };

    template <class T>
    using Unique = std::unique_ptr<T, Deleter>;
};
