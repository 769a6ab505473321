/*
 * Keeps its own copy of the scope it is given.
 */
#include "questions/cppqmlnetworkauthscope.h"

CppQmlNetworkAuthScope::CppQmlNetworkAuthScope(const QtNetworkAuthScope& scope, QObject* parent)
    : QObject(parent), m_scope(scope)
{
}
