/*
 * Bundles what is asked with the place for the answer: QML uses the QObject properties, C++ the
 * typed accessors to the same objects.
 */
#pragma once

#include <QObject>

class CppQmlNetworkAuthRecord;
class CppQmlNetworkAuthScope;
struct QtNetworkAuthScope;

// One open credentials question: its scope and the record QML fills in.
class CppQmlNetworkAuthRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* scope READ scope CONSTANT)
    Q_PROPERTY(QObject* record READ record CONSTANT)
public:
    CppQmlNetworkAuthRequest(const QtNetworkAuthScope& scope, QObject* parent);

    QObject* scope() const;
    QObject* record() const;
    CppQmlNetworkAuthScope* scopeObject() const { return m_scope; }
    CppQmlNetworkAuthRecord* recordObject() const { return m_record; }

private:
    // Const pointers set at construction, which keeps the CONSTANT properties true.
    CppQmlNetworkAuthScope* const m_scope;
    CppQmlNetworkAuthRecord* const m_record;
};
