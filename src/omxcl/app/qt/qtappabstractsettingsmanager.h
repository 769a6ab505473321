#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "qtstringspairvector.h"

// String-keyed settings with defaults. The source of a change is a free text
// naming who made it; it reaches the signal that reports the change unchanged.
// Implementations guard their data themselves: they are used from many threads.
class QtAppAbstractSettingsManager : public QObject
{
    Q_OBJECT
public:
    using Values = QHash<QString, QString>;

    explicit QtAppAbstractSettingsManager(QObject* parent = nullptr);

    // The stored value, else the default.
    virtual QString value(const QString& name) const = 0;
    // The default; empty when there is none.
    virtual QString defaultValue(const QString& name) const = 0;
    // Defaults change without a signal.
    virtual void setDefaultValue(const QString& name, const QString& value) = 0;
    virtual Values values() const = 0;
    virtual Values defaultValues() const = 0;
    // Replaces every stored value and emits allValuesChanged(source).
    virtual void setAllValues(const Values& values, const QString& source) = 0;
    virtual void setDefaultValues(const Values& defaults) = 0;

public slots:
    virtual void setValue(const QString& name, const QString& value);
    // Stores the pairs that differ from value(name) and, if any, emits
    // valuesChanged once with those pairs.
    virtual void setValues(const QtStringsPairVector& v, const QString& source = QString()) = 0;
    // Drops every stored value; emits settingsResetToDefaults unless none was stored.
    virtual void resetToDefaults(const QString& source = QString()) = 0;

signals:
    void settingsResetToDefaults(QString source);
    void allValuesChanged(QString source);
    void valuesChanged(QtStringsPairVector v, QString source);
};
