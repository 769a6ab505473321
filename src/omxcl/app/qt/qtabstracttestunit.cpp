/*
 * Holds the observable state of a self-test and registers the types its signals carry. Subclasses
 * change the state through the protected setters; a parent unit acts on runningChanged.
 */
#include "qtabstracttestunit.h"

#include <QMetaType>

namespace {

// Shared pointers to tests reach QML as objects.
void registerTestUnitMetaTypes()
{
    // A static initializer runs once per process, even with tests constructed on several threads.
    static const bool registered = [] {
        if (!QMetaType::fromName("QtAbstractTestUnit::LogRecordCategory").isValid())
            qRegisterMetaType<QtAbstractTestUnit::LogRecordCategory>("QtAbstractTestUnit::LogRecordCategory");
        using Pointer = QSharedPointer<QtAbstractTestUnit>;
        if (!QMetaType::fromName("QSharedPointer<QtAbstractTestUnit>").isValid())
            qRegisterMetaType<Pointer>("QSharedPointer<QtAbstractTestUnit>");
        // Qt refuses a second converter for the same pair of types, hence the check. The resulting
        // QObject pointer holds no share in the test's ownership.
        if (!QMetaType::hasRegisteredConverterFunction<Pointer, QObject*>())
            QMetaType::registerConverter<Pointer, QObject*>([](const Pointer& p) -> QObject* { return p.data(); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QtAbstractTestUnit::QtAbstractTestUnit(QObject* parent) : QObject(parent)
{
    registerTestUnitMetaTypes();
}

bool QtAbstractTestUnit::isIntrovert() const
{
    return false;
}

void QtAbstractTestUnit::stop()
{
}

void QtAbstractTestUnit::setRunning(bool running)
{
    if (m_running == running)
        return;
    // Stored first, because receivers read running() to tell a start from an end.
    m_running = running;
    emit runningChanged();
}

void QtAbstractTestUnit::setHasErrors(bool hasErrors)
{
    if (m_hasErrors == hasErrors)
        return;
    m_hasErrors = hasErrors;
    emit hasErrorsChanged();
}

void QtAbstractTestUnit::setProgress(int progress)
{
    if (progress < 0 || progress > 100 || m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void QtAbstractTestUnit::setHasFatalErrors(bool hasFatalErrors)
{
    // Sends no signal: QtAbstractComplexTestUnit reads the flag when the child ends, so set it
    // before setRunning(false).
    m_hasFatalErrors = hasFatalErrors;
}
