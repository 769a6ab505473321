#pragma once

#include "qtappautoshutdownpreventobject.h"

#include <QList>
#include <QWeakPointer>
#include <atomic>

// The union of preventers: prevents while any live member prevents. The
// answer is atomic and may be read from any thread; the member list belongs
// to this object's thread.
class QtAppAutoShutdownPreventCompositeObject : public QtAppAutoShutdownPreventObject
{
    Q_OBJECT
public:
    explicit QtAppAutoShutdownPreventCompositeObject(QObject* parent = nullptr);

    bool preventsAutoShutdown() const override;

    void addObject(const QWeakPointer<QtAppAutoShutdownPreventObject>& member);

protected slots:
    void detectStateChange();

private:
    QList<QWeakPointer<QtAppAutoShutdownPreventObject>> m_members;
    std::atomic<bool> m_prevents{false};
};
