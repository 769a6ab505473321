/*
 * Folds the running flags of several objects into one. A member's running signal or its
 * destruction triggers a rescan of the list, and the base's setRunning() drops results that change
 * nothing, so listeners hear only real changes.
 */
#include "qtcompositerunningobject.h"

QtCompositeRunningObject::QtCompositeRunningObject(QObject* parent) : QtRunningObject(parent)
{
}

void QtCompositeRunningObject::addRunningObject(const QPointer<QtRunningObject>& object)
{
    // A dead object has nothing to report.
    if (!object)
        return;
    m_members.append(object);
    connect(object, &QtRunningObject::running, this, &QtCompositeRunningObject::updateRunningState);
    // A member destroyed while running never says running(false).
    connect(object, &QObject::destroyed, this, &QtCompositeRunningObject::updateRunningState);
    // It will not signal a start that has already happened; a stopped member cannot alter the
    // result.
    if (object->isRunning())
        setRunning(true);
}

void QtCompositeRunningObject::removeRunningObject(const QPointer<QtRunningObject>& object)
{
    if (!object)
        return;
    for (qsizetype i = m_members.size() - 1; i >= 0; --i) {
        if (m_members.at(i) == object) {
            m_members.removeAt(i);
            break;
        }
    }
    disconnect(object, nullptr, this, nullptr);
    // A stopped member did not hold the flag up, so only a running one calls for a rescan.
    if (object->isRunning())
        updateRunningState();
}

void QtCompositeRunningObject::updateRunningState()
{
    bool anyRunning = false;
    for (const auto& member : std::as_const(m_members)) {
        // Qt clears a QPointer before destroyed() is emitted, so a dying member already reads as
        // null here.
        if (member && member->isRunning()) {
            anyRunning = true;
            break;
        }
    }
    setRunning(anyRunning);
}
