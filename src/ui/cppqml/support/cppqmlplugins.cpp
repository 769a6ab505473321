#include "cppqmlplugins.h"

CppQmlPlugins::CppQmlPlugins(QObject* parent) : QObject(parent) {}
