/*
 * Shows a credentials scope to QML as read-only properties and gives C++ the whole value, needed
 * to address the answer.
 */
#pragma once

#include "app/qt/qtnetworkauthscope.h"

#include <QObject>

// What QML shows of the server or proxy that asks for credentials.
class CppQmlNetworkAuthScope : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool proxy READ proxy CONSTANT)
    Q_PROPERTY(QUrl rootUrl READ rootUrl CONSTANT)
    Q_PROPERTY(QString realm READ realm CONSTANT)
public:
    CppQmlNetworkAuthScope(const QtNetworkAuthScope& scope, QObject* parent = nullptr);

    bool proxy() const { return m_scope.proxy; }
    QUrl rootUrl() const { return m_scope.rootUrl; }
    QString realm() const { return m_scope.realm; }
    const QtNetworkAuthScope& scope() const { return m_scope; }

private:
    // Const, so the CONSTANT properties cannot go stale.
    const QtNetworkAuthScope m_scope;
};
