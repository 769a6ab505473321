/*
 * Combines member switches into one that is on while a member is on. A member's change signal
 * leads to a recount, after which the state is stored and the culprits are announced. addObject()
 * moves itself to this object's thread, so the list is changed only there.
 */
#include "qttoggleswitchcompositeobject.h"

#include <QThread>

QtToggleSwitchCompositeObject::QtToggleSwitchCompositeObject(QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent)
{
    QtToggleSwitchObject::registerMetatypes();
}

QList<QSharedPointer<QtToggleSwitchObject>> QtToggleSwitchCompositeObject::culpritObjects() const
{
    QList<QSharedPointer<QtToggleSwitchObject>> result;
    for (const auto& o : m_objects) {
        if (o->isSwitchedOn())
            result.append(o);
    }
    return result;
}

void QtToggleSwitchCompositeObject::addObject(QSharedPointer<QtToggleSwitchObject> object)
{
    if (QThread::currentThread() != thread()) {
        // From another thread the call is queued, so the member is not necessarily in the list
        // when this returns.
        QMetaObject::invokeMethod(this, "addObject", Qt::AutoConnection,
                                  Q_ARG(QSharedPointer<QtToggleSwitchObject>, object));
        return;
    }
    if (!object)
        return;
    m_objects.append(object);
    connect(object.data(), &QtToggleSwitchObject::switchedOnChanged, this,
            &QtToggleSwitchCompositeObject::onObjectSwitchedOnChangedToggled);
    // A new member can only turn the composite on, so no recount is needed.
    if (!isSwitchedOn() && object->isSwitchedOn())
        setSwitchedOn(true);
    emit culpritObjectsChanged();
}

void QtToggleSwitchCompositeObject::onObjectSwitchedOnChangedToggled()
{
    auto s = qobject_cast<QtToggleSwitchObject*>(sender());
    if (!s)
        return;
    bool on;
    if (!isSwitchedOn() && s->isSwitchedOn()) {
        on = true;
    } else {
        on = false;
        for (const auto& o : std::as_const(m_objects)) {
            if (o->isSwitchedOn()) {
                on = true;
                break;
            }
        }
    }
    setSwitchedOn(on);
    // With two members on, one going off leaves the state on but shortens the culprit list, so
    // this is emitted either way.
    emit culpritObjectsChanged();
}
