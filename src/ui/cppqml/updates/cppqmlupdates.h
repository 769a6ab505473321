#pragma once

#include <QObject>
#include <QSharedPointer>
#include <functional>

class CppQmlUpdatesManager;
class QtAppUpdatesManager;

// App.updates: the whole program's update manager for QML, and the
// "QtUpdate" enumerations.
class CppQmlUpdates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* wholeApp READ wholeApp CONSTANT)
public:
    CppQmlUpdates(QSharedPointer<QtAppUpdatesManager> updatesManager, std::function<void()> beforeCheck,
                  QObject* parent = nullptr);

    QObject* wholeApp() const;
    static void registerTypes();

private:
    CppQmlUpdatesManager* m_wholeApp = nullptr;
};
