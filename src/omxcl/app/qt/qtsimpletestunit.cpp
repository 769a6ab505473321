/*
 * Runs the body synchronously between setRunning(true) and setRunning(false), giving it callbacks
 * that feed this unit's log signal and error flags.
 */
#include "qtsimpletestunit.h"

QtSimpleTestUnit::QtSimpleTestUnit(const QString& uid, const Body& body, bool introvert, QObject* parent)
    : QtAbstractTestUnit(parent), m_uid(uid), m_body(body), m_introvert(introvert)
{
}

void QtSimpleTestUnit::start()
{
    // A body that calls start() again is ignored.
    if (running())
        return;
    setRunning(true);
    if (!m_body) {
        // calling it would throw; a test that cannot run has not passed
        emit log(QStringLiteral("No test body"), Error);
        setHasErrors(true);
    } else {
        // The callbacks capture this, so they must not be used after the unit is gone.
        m_body([this](const QString& text, LogRecordCategory category) { emit log(text, category); },
               [this](bool value) { setHasErrors(value); },
               [this](bool value) { setHasFatalErrors(value); });
    }
    setRunning(false);
}
