#pragma once

#include <memory>
#include "qt/db/qtappsettingsinmemorymanager.h"

class AbstractSqlDatabaseManager;
class QtAppSettingsSqlTable;

// In-memory settings loaded from the table "Settings" at construction; every
// change is written back in the manager's own thread.
class QtAppSettingsInSqlManager : public QtAppSettingsInMemoryManager
{
    Q_OBJECT
public:
    explicit QtAppSettingsInSqlManager(QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);
    ~QtAppSettingsInSqlManager() override;

    // setValues for a caller that runs its own transaction and must know
    // whether every row was written: false at the first failed write, and
    // then nothing changes in memory. Call it in the manager's thread.
    bool setValuesChecked(const QtStringsPairVector& v, const QString& source = QString());

protected:
    // The text a row holds for a value; the value itself unless a derived
    // store protects it at rest. Rows are loaded as they are stored.
    virtual QString toStoredForm(const QString& name, const QString& value) const;

private slots:
    void onValuesChanged(QtStringsPairVector v, QString source);
    void onAllValuesChanged(QString source);
    void onSettingsResetToDefaults();

private:
    std::unique_ptr<QtAppSettingsSqlTable> m_table;
    bool m_rowsWritten = false;
};
