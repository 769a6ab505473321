/*
 * Passes power requests to a back end, the logind one by default, and keeps the last list of kinds
 * that back end said it can carry out. Both slots re-post themselves when called from another
 * thread, so the back end is used in the object's thread. The answer to checkAvailableKinds() may
 * come later and is announced only when the list differs.
 */
#include "os/power/qtoscomputershutdown.h"

#include "os/power/linuxoscomputershutdown.h"

#include <QMetaType>
#include <QPointer>
#include <QThread>

QtOsComputerShutdown::QtOsComputerShutdown(QObject* parent)
    : QtOsComputerShutdown(new LinuxOsComputerShutdown, parent)
{
}

QtOsComputerShutdown::QtOsComputerShutdown(OsComputerShutdown* implementation, QObject* parent)
    : QObject(parent), m_implementation(implementation)
{
    if (!QMetaType::fromName("OmxQt::ComputerShutdownType").isValid())
        qRegisterMetaType<OmxQt::ComputerShutdownType>("OmxQt::ComputerShutdownType");
}

QtOsComputerShutdown::~QtOsComputerShutdown() = default;

void QtOsComputerShutdown::perform(OmxQt::ComputerShutdownType st)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "perform", Qt::QueuedConnection, Q_ARG(OmxQt::ComputerShutdownType, st));
        return;
    }
    const int kind = static_cast<int>(st);
    // An enum can hold a cast value outside its names, so a kind such as 3 stops here and never
    // reaches the back end.
    if (kind < 0 || kind > 2 || !m_implementation)
        return;
    m_implementation->perform(kind);
}

void QtOsComputerShutdown::checkAvailableKinds()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkAvailableKinds", Qt::QueuedConnection);
        return;
    }
    if (!m_implementation)
        return;
    // The answer may come after this object is gone; the pointer is null then and the answer is
    // dropped.
    QPointer<QtOsComputerShutdown> self(this);
    m_implementation->queryAvailable([self](QList<int> kinds) {
        if (!self || kinds == self->m_availableKinds)
            return;
        self->m_availableKinds = kinds;
        emit self->availableKindsChanged();
    });
}
