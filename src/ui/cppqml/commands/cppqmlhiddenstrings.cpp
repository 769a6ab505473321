/*
 * Answers any id with an empty string.
 */
#include "cppqmlhiddenstrings.h"

CppQmlHiddenStrings::CppQmlHiddenStrings(QObject* parent) : QObject(parent) {}

QString CppQmlHiddenStrings::s(const QString&) const
{
    return {};
}
