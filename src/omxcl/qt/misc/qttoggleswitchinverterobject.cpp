/*
 * Presents the opposite of another switch by asking it at each call and passing on its change
 * signal, so there is no stored state to go stale.
 */
#include "qt/misc/qttoggleswitchinverterobject.h"

QtToggleSwitchInverterObject::QtToggleSwitchInverterObject(QSharedPointer<QtToggleSwitchObject> source,
                                                           QObject* parent)
    : QtToggleSwitchObject(parent), m_source(std::move(source))
{
    // Every change of the source is one of ours.
    if (m_source)
        connect(m_source.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &QtToggleSwitchObject::switchedOnChanged);
}

bool QtToggleSwitchInverterObject::isSwitchedOn() const
{
    // Without a source the switch counts as on.
    return !m_source || !m_source->isSwitchedOn();
}
