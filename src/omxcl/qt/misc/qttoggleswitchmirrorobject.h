#pragma once

#include <QSharedPointer>

#include "app/qt/qttoggleswitchobject.h"

// Shows the state of another switch, which may be chosen after the mirror has
// been handed out; the first source chosen stays.
class QtToggleSwitchMirrorObject : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    explicit QtToggleSwitchMirrorObject(QSharedPointer<QtToggleSwitchObject> source = {}, QObject* parent = nullptr);

    void setSource(QSharedPointer<QtToggleSwitchObject> source);
    bool isSwitchedOn() const override;

private:
    QSharedPointer<QtToggleSwitchObject> m_source;
};
