#pragma once

#include <QObject>

// The entry to script plug-ins for QML (App.plugins). This build has no
// plug-ins manager, so all four objects are null and the plug-ins page shows
// nothing to manage.
class CppQmlPlugins : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ model CONSTANT)
    Q_PROPERTY(QObject* mgr READ mgr CONSTANT)
    Q_PROPERTY(QObject* depsInstaller READ depsInstaller CONSTANT)
    Q_PROPERTY(QObject* updateMgr READ updateMgr CONSTANT)
public:
    explicit CppQmlPlugins(QObject* parent = nullptr);

    QObject* model() const { return nullptr; }
    QObject* mgr() const { return nullptr; }
    QObject* depsInstaller() const { return nullptr; }
    QObject* updateMgr() const { return nullptr; }
};
