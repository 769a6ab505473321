/*
 * Creates the scope and record objects as children of the request, so all three are deleted
 * together, and hands them to QML as plain QObjects.
 */
#include "questions/cppqmlnetworkauthrequest.h"

#include "questions/cppqmlnetworkauthrecord.h"
#include "questions/cppqmlnetworkauthscope.h"

CppQmlNetworkAuthRequest::CppQmlNetworkAuthRequest(const QtNetworkAuthScope& scope, QObject* parent)
    : QObject(parent), m_scope(new CppQmlNetworkAuthScope(scope, this)), m_record(new CppQmlNetworkAuthRecord(this))
{
}

QObject* CppQmlNetworkAuthRequest::scope() const
{
    return m_scope;
}

QObject* CppQmlNetworkAuthRequest::record() const
{
    return m_record;
}
