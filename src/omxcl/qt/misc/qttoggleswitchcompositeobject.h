#pragma once

#include <QList>
#include <QSharedPointer>

#include "qtabstracttoggleswitchsimpleobject.h"

// On while at least one member is on; names the members that are on.
class QtToggleSwitchCompositeObject : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    explicit QtToggleSwitchCompositeObject(QObject* parent = nullptr);

    QList<QSharedPointer<QtToggleSwitchObject>> culpritObjects() const;

public slots:
    void addObject(QSharedPointer<QtToggleSwitchObject> object);

signals:
    void culpritObjectsChanged();

private slots:
    void onObjectSwitchedOnChangedToggled();

private:
    QList<QSharedPointer<QtToggleSwitchObject>> m_objects;
};
