/*
 * Makes shared switch pointers known to Qt's meta-type system, with a conversion to QObject*.
 */
#include "qttoggleswitchobject.h"

#include <QMetaType>

QtToggleSwitchObject::QtToggleSwitchObject(QObject* parent) : QObject(parent)
{
}

void QtToggleSwitchObject::registerMetatypes()
{
    // A local static is initialized once, even when several threads call at the same time.
    static const bool registered = [] {
        using Pointer = QSharedPointer<QtToggleSwitchObject>;
        if (QMetaType::fromName("QSharedPointer<QtToggleSwitchObject>").isValid())
            return true;
        qRegisterMetaType<Pointer>("QSharedPointer<QtToggleSwitchObject>");
        // Qt refuses a second converter for the same pair of types.
        if (!QMetaType::hasRegisteredConverterFunction<Pointer, QObject*>())
            QMetaType::registerConverter<Pointer, QObject*>([](const Pointer& p) -> QObject* { return p.data(); });
        return true;
    }();
    Q_UNUSED(registered);
}
