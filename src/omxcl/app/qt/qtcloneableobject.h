#pragma once

#include <QObject>

// An object that makes fresh copies of itself; a copy shares the services of
// the object it was made from.
class QtCloneableObject : public QObject
{
    Q_OBJECT
public:
    explicit QtCloneableObject(QObject* parent = nullptr);

    // A new object of the same class with no parent, owned by the caller; may be null.
    virtual QtCloneableObject* clone() const = 0;
};
