#pragma once

#include <atomic>

#include "app/qt/qttoggleswitchobject.h"

// A switch that stores its own state (atomic, readable from any thread).
class QtAbstractToggleSwitchSimpleObject : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    explicit QtAbstractToggleSwitchSimpleObject(QObject* parent = nullptr);

    bool isSwitchedOn() const override;

protected:
    // Emits switchedOnChanged() in the calling thread, only on a real change.
    void setSwitchedOn(bool on);

private:
    std::atomic<bool> m_on {false};
};
