#pragma once

#include <QReadWriteLock>
#include <functional>
#include "app/qt/qtappabstractsettingsmanager.h"

// Settings held in memory: explicit values, defaults and per-setting default
// getters. Usable from any thread; the lock is never held while a getter
// runs or a signal is emitted, so both may call back into the manager.
class QtAppSettingsInMemoryManager : public QtAppAbstractSettingsManager
{
    Q_OBJECT
public:
    // Fills the text and returns true when it produced the default.
    using DefaultValueGetter = std::function<bool(QString&)>;

    explicit QtAppSettingsInMemoryManager(QObject* parent = nullptr);

    QString value(const QString& name) const override;
    QString defaultValue(const QString& name) const override;
    void setDefaultValue(const QString& name, const QString& value) override;
    Values values() const override;
    Values defaultValues() const override;
    void setAllValues(const Values& values, const QString& source) override;
    void setDefaultValues(const Values& defaults) override;
    void setDefaultValueGetter(const QString& name, DefaultValueGetter getter);

public slots:
    void setValues(const QtStringsPairVector& v, const QString& source = QString()) override;
    void resetToDefaults(const QString& source = QString()) override;

protected:
    // Replaces a stored value without announcing it: for a value that is
    // already stored, only in another form.
    void replaceStoredValue(const QString& name, const QString& value);

private:
    mutable QReadWriteLock m_lock;
    Values m_values;
    Values m_defaults;
    QHash<QString, DefaultValueGetter> m_getters;
};
