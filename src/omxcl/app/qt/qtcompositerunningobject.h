/*
 * Declares a running object whose flag is the OR of its members' flags; subclasses choose the
 * members.
 */
#pragma once

#include <QList>
#include <QPointer>
#include "qtrunningobject.h"

// Running while at least one of its members runs.
class QtCompositeRunningObject : public QtRunningObject
{
    Q_OBJECT
public:
    explicit QtCompositeRunningObject(QObject* parent = nullptr);

protected:
    void addRunningObject(const QPointer<QtRunningObject>& object);
    void removeRunningObject(const QPointer<QtRunningObject>& object);

private slots:
    void updateRunningState();

private:
    // Not owned: an entry turns null when its object dies.
    QList<QPointer<QtRunningObject>> m_members;
};
