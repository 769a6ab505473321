#pragma once

#include <QSharedPointer>
#include <QString>

class QtAppAbstractSettingsManager;

// Reads and writes of one named setting for the enumeration facades. An
// empty name (a value no enumerator has) reads empty and writes nothing: a
// setting named "" would be stored and never read again.
QString cppQmlSettingValue(const QSharedPointer<QtAppAbstractSettingsManager>& settings, const QString& name);
void cppQmlSetSettingValue(const QSharedPointer<QtAppAbstractSettingsManager>& settings, const QString& name,
                           const QString& value, const char* facadeName, int setting);
