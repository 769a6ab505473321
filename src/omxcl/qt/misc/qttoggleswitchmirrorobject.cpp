/*
 * Passes on the state and the change signal of another switch, and reads as off until one is
 * chosen.
 */
#include "qttoggleswitchmirrorobject.h"

QtToggleSwitchMirrorObject::QtToggleSwitchMirrorObject(QSharedPointer<QtToggleSwitchObject> source, QObject* parent)
    : QtToggleSwitchObject(parent)
{
    setSource(std::move(source));
}

void QtToggleSwitchMirrorObject::setSource(QSharedPointer<QtToggleSwitchObject> source)
{
    if (m_source || !source)
        return;
    m_source = std::move(source);
    connect(m_source.data(), &QtToggleSwitchObject::switchedOnChanged, this,
            &QtToggleSwitchObject::switchedOnChanged);
    // The mirror read as off until now, so its state has changed only if the source is on.
    if (isSwitchedOn())
        emit switchedOnChanged();
}

bool QtToggleSwitchMirrorObject::isSwitchedOn() const
{
    return m_source && m_source->isSwitchedOn();
}
