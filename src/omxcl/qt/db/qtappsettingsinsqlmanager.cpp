/*
 * Mirrors the in-memory settings into their table. The base class changes memory and emits a
 * signal, and the slots here answer it by writing rows: single settings, the whole set, or an
 * emptied table. setValuesChecked() turns that order round, writing the rows first and changing
 * memory when all of them succeeded.
 */
#include "qt/db/qtappsettingsinsqlmanager.h"

#include "qt/db/qtappsettingssqltable.h"
#include "qtapplogstream.h"

QtAppSettingsInSqlManager::QtAppSettingsInSqlManager(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                     QObject* parent)
    : QtAppSettingsInMemoryManager(parent), m_table(std::make_unique<QtAppSettingsSqlTable>(std::move(database)))
{
    const auto rows = m_table->readAll();
    OMX_LOG_DEFAULT << "[QtAppSettingsInSqlManager]: got " << rows.size() << " records in the settings table";
    // Done before the signals are connected: the load announces a full change, which would
    // otherwise clear the table and write the same rows back.
    QtAppSettingsInMemoryManager::setAllValues(rows, QString());
    // Automatic connections: a change made in another thread is written here,
    // through this thread's own connection.
    connect(this, &QtAppSettingsInMemoryManager::valuesChanged, this, &QtAppSettingsInSqlManager::onValuesChanged);
    connect(this, &QtAppSettingsInMemoryManager::allValuesChanged, this,
            &QtAppSettingsInSqlManager::onAllValuesChanged);
    connect(this, &QtAppSettingsInMemoryManager::settingsResetToDefaults, this,
            &QtAppSettingsInSqlManager::onSettingsResetToDefaults);
}

QtAppSettingsInSqlManager::~QtAppSettingsInSqlManager() = default;

// Applied on the way to a row; memory and comparisons keep the plain value.
QString QtAppSettingsInSqlManager::toStoredForm(const QString& name, const QString& value) const
{
    Q_UNUSED(name);
    return value;
}

bool QtAppSettingsInSqlManager::setValuesChecked(const QtStringsPairVector& v, const QString& source)
{
    for (const auto& [name, value] : v) {
        // Unchanged values are skipped, as setValues() skips them. If the second of three writes
        // fails, the first row is already written and the third is not tried; undoing the first is
        // up to the caller's transaction.
        if (this->value(name) != value && !m_table->write(name, toStoredForm(name, value)))
            return false;
    }
    // The rows are there: the change only reaches memory and the signal.
    m_rowsWritten = true;
    // In the manager's thread the slot runs inside this call, so it sees the flag and does not
    // write the rows a second time.
    setValues(v, source);
    m_rowsWritten = false;
    return true;
}

void QtAppSettingsInSqlManager::onValuesChanged(QtStringsPairVector v, QString source)
{
    Q_UNUSED(source); // every change is persisted, whoever made it
    if (m_rowsWritten)
        return;
    // A single row needs no transaction. When none could be begun the rows are still written, and
    // endTransaction() is left out.
    const bool transaction = v.size() > 1 && m_table->beginTransaction();
    for (const auto& p : std::as_const(v))
        OMX_ASSERT(m_table->write(p.first, toStoredForm(p.first, p.second)));
    if (transaction)
        m_table->endTransaction();
}

void QtAppSettingsInSqlManager::onAllValuesChanged(QString source)
{
    Q_UNUSED(source);
    // The signal carries no values, so the slot writes what is held when it runs.
    const Values all = values();
    const bool transaction = all.size() > 1 && m_table->beginTransaction();
    // Emptied first, or names missing from the new set would keep their old rows.
    OMX_ASSERT(m_table->clearTable());
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        OMX_ASSERT(m_table->write(it.key(), toStoredForm(it.key(), it.value())));
    if (transaction)
        m_table->endTransaction();
}

void QtAppSettingsInSqlManager::onSettingsResetToDefaults()
{
    OMX_ASSERT(m_table->clearTable());
}
