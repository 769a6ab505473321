/*
 * Resolves a setting in three steps: the explicit value, then what the setting's getter produces,
 * then the fixed default. A read-write lock guards the three maps, and each method takes it for
 * just the map access. The setters that announce a change first update the map, then release the
 * lock and emit, so a slot already sees the new values.
 */
#include "qt/db/qtappsettingsinmemorymanager.h"

QtAppSettingsInMemoryManager::QtAppSettingsInMemoryManager(QObject* parent) : QtAppAbstractSettingsManager(parent)
{
}

QString QtAppSettingsInMemoryManager::value(const QString& name) const
{
    {
        QReadLocker locker(&m_lock);
        if (auto it = m_values.constFind(name); it != m_values.constEnd())
            return it.value();
    }
    // The lock has to be free by now: defaultValue() takes it again and may run a getter.
    return defaultValue(name);
}

QString QtAppSettingsInMemoryManager::defaultValue(const QString& name) const
{
    DefaultValueGetter getter;
    {
        QReadLocker locker(&m_lock);
        // The getter is copied out so that it can run unlocked; one that sets a default would
        // otherwise wait for the read lock held here. With no getter registered the copy is empty
        // and is skipped below.
        getter = m_getters.value(name);
    }
    if (getter) {
        QString produced;
        if (getter(produced))
            return produced;
    }
    QReadLocker locker(&m_lock);
    // Also reached when the getter returned false. A name without a default gives a null string.
    return m_defaults.value(name);
}

void QtAppSettingsInMemoryManager::setDefaultValue(const QString& name, const QString& value)
{
    QWriteLocker locker(&m_lock);
    m_defaults.insert(name, value);
}

QtAppAbstractSettingsManager::Values QtAppSettingsInMemoryManager::values() const
{
    QReadLocker locker(&m_lock);
    return m_values;
}

QtAppAbstractSettingsManager::Values QtAppSettingsInMemoryManager::defaultValues() const
{
    QReadLocker locker(&m_lock);
    return m_defaults;
}

void QtAppSettingsInMemoryManager::replaceStoredValue(const QString& name, const QString& value)
{
    QWriteLocker locker(&m_lock);
    m_values.insert(name, value);
}

void QtAppSettingsInMemoryManager::setAllValues(const Values& values, const QString& source)
{
    {
        QWriteLocker locker(&m_lock);
        m_values = values;
    }
    emit allValuesChanged(source);
}

void QtAppSettingsInMemoryManager::setDefaultValues(const Values& defaults)
{
    QWriteLocker locker(&m_lock);
    // Registered getters stay and still go before these defaults.
    m_defaults = defaults;
}

void QtAppSettingsInMemoryManager::setDefaultValueGetter(const QString& name, DefaultValueGetter getter)
{
    QWriteLocker locker(&m_lock);
    m_getters.insert(name, std::move(getter));
}

void QtAppSettingsInMemoryManager::setValues(const QtStringsPairVector& v, const QString& source)
{
    QtStringsPairVector changed;
    for (const auto& pair : v) {
        // Compared with the effective value, so a pair that equals the current default is neither
        // stored nor announced.
        if (value(pair.first) != pair.second)
            changed << pair;
    }
    if (changed.isEmpty())
        return;
    {
        QWriteLocker locker(&m_lock);
        for (const auto& [name, value] : std::as_const(changed))
            m_values.insert(name, value);
    }
    emit valuesChanged(changed, source);
}

void QtAppSettingsInMemoryManager::resetToDefaults(const QString& source)
{
    {
        QWriteLocker locker(&m_lock);
        // With no explicit value there is nothing to reset, and no signal is emitted.
        if (m_values.isEmpty())
            return;
        m_values.clear();
    }
    emit settingsResetToDefaults(source);
}
