/*
 * Gives QML one update manager for the module "Veltrane" and makes the QtUpdate enumerations known
 * to QML and the meta-type system. The constructor registers the types before it creates the
 * manager whose properties use them.
 */
#include "cppqmlupdates.h"

#include <QMetaType>
#include <QQmlEngine>

#include "app/qt/qtqobjectstracker.h"
#include "cppqmlupdatesmanager.h"
#include "update/qt/qtupdate.h"

CppQmlUpdates::CppQmlUpdates(QSharedPointer<QtAppUpdatesManager> updatesManager, std::function<void()> beforeCheck,
                             QObject* parent)
    : QObject(parent)
{
    registerTypes();
    m_wholeApp = trackQObject(
        new CppQmlUpdatesManager(QStringLiteral("Veltrane"), std::move(updatesManager), std::move(beforeCheck), this));
}

QObject* CppQmlUpdates::wholeApp() const
{
    return m_wholeApp;
}

void CppQmlUpdates::registerTypes()
{
    // The initializer of a function-local static runs once, even with several threads, so further
    // instances or direct calls register nothing twice.
    static const bool once = [] {
        qmlRegisterUncreatableMetaObject(QtUpdate::staticMetaObject, "org.veltrane.vlt.qtupdate", 1, 0, "QtUpdate",
                                         QStringLiteral("Error: only enums"));
        if (!QMetaType::fromName("QtUpdate::Stage").isValid())
            qRegisterMetaType<QtUpdate::Stage>("QtUpdate::Stage");
        if (!QMetaType::fromName("QtUpdate::State").isValid())
            qRegisterMetaType<QtUpdate::State>("QtUpdate::State");
        if (!QMetaType::fromName("QtUpdate::Initiator").isValid())
            qRegisterMetaType<QtUpdate::Initiator>("QtUpdate::Initiator");
        return true;
    }();
    Q_UNUSED(once);
}
