#pragma once

#include "app/qt/qttoggleswitchobject.h"

#include <QSharedPointer>

// On while its source is off: a condition of the opposite sense for a
// composite that is on while any member is on.
class QtToggleSwitchInverterObject : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    explicit QtToggleSwitchInverterObject(QSharedPointer<QtToggleSwitchObject> source, QObject* parent = nullptr);

    bool isSwitchedOn() const override;
    QSharedPointer<QtToggleSwitchObject> source() const { return m_source; }

private:
    QSharedPointer<QtToggleSwitchObject> m_source;
};
