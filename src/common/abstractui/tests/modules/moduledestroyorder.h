#pragma once

#include <QObject>
#include <QStringList>

// Records the class names of `objects` as made and, as each goes, as destroyed.
inline void watchDestroyOrder(const QList<QObject*>& objects, QObject* context, QStringList& made,
                              QStringList& destroyed)
{
    for (QObject* object : objects) {
        const QString name = QString::fromLatin1(object->metaObject()->className());
        made << name;
        QObject::connect(object, &QObject::destroyed, context, [&destroyed, name] { destroyed << name; });
    }
}
