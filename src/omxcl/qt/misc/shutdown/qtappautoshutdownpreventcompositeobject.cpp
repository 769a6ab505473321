/*
 * Combines preventers into one that prevents while a living member does. Members are held weakly,
 * and a member's change or destruction starts a recount whose result is kept in an atomic, so
 * preventsAutoShutdown() does not walk the list.
 */
#include "qtappautoshutdownpreventcompositeobject.h"

QtAppAutoShutdownPreventCompositeObject::QtAppAutoShutdownPreventCompositeObject(QObject* parent)
    : QtAppAutoShutdownPreventObject(parent)
{
}

bool QtAppAutoShutdownPreventCompositeObject::preventsAutoShutdown() const
{
    return m_prevents.load();
}

void QtAppAutoShutdownPreventCompositeObject::addObject(const QWeakPointer<QtAppAutoShutdownPreventObject>& member)
{
    const QSharedPointer<QtAppAutoShutdownPreventObject> strong = member.toStrongRef();
    if (!strong)
        return;
    m_members.append(member);
    connect(strong.data(), &QtAppAutoShutdownPreventObject::stateChanged, this,
            &QtAppAutoShutdownPreventCompositeObject::detectStateChange);
    // A member that dies while it prevents must not keep the process alive.
    connect(strong.data(), &QObject::destroyed, this, &QtAppAutoShutdownPreventCompositeObject::detectStateChange);
    detectStateChange();
}

void QtAppAutoShutdownPreventCompositeObject::detectStateChange()
{
    bool prevents = false;
    for (const auto& member : std::as_const(m_members)) {
        // A member being destroyed no longer gives a strong reference and counts as not
        // preventing.
        const auto strong = member.toStrongRef();
        if (strong && strong->preventsAutoShutdown()) {
            prevents = true;
            break;
        }
    }
    if (m_prevents.load() == prevents)
        return;
    // Stored before the signal, since a slot that asks preventsAutoShutdown() must get the new
    // answer.
    m_prevents.store(prevents);
    emit stateChanged();
}
