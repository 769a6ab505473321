#include "qt/db/sqlitevariantrowwriter.h"

#include "qt/db/sqliteconnection.h"

#include <QByteArray>
#include <sqlite3.h>

namespace {

QSqlError rowError(sqlite3* db, int code)
{
    // As the Qt driver reports a failed step, so that a busy database reads as one.
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                     QSqlError::ConnectionError, QString::number(code));
}

// The Qt driver's null: no value, or a null string or byte array. The types
// canBind lets through hold no null pointer, so no more than that is asked:
// QVariant::isNull looks the type up for every value of every row.
bool isNullValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    default:
        return false;
    }
}

} // namespace

SqliteVariantRowWriter::SqliteVariantRowWriter(QSqlDatabase& database, const QString& statement)
{
    m_statement = prepareOnSqliteConnection(database, statement, &m_prepareError);
}

SqliteVariantRowWriter::~SqliteVariantRowWriter()
{
    sqlite3_finalize(m_statement);
}

bool SqliteVariantRowWriter::canBind(const QVariantList& values)
{
    for (const QVariant& value : values) {
        if (!value.isValid())
            continue;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            break;
        default:
            return false;
        }
    }
    return true;
}

bool SqliteVariantRowWriter::write(const QVariantList& values, QSqlError* error, int* changes)
{
    *changes = 0;
    sqlite3* db = sqlite3_db_handle(m_statement);
    if (values.size() != sqlite3_bind_parameter_count(m_statement)) {
        *error = QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError);
        return false;
    }
    int code = SQLITE_OK;
    for (int i = 0; i < int(values.size()) && code == SQLITE_OK; ++i) {
        const QVariant& value = values.at(i);
        if (isNullValue(value)) {
            code = sqlite3_bind_null(m_statement, i + 1);
            continue;
        }
        // The values outlive the step: bound without a copy.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Bool:
            code = sqlite3_bind_int(m_statement, i + 1, value.toInt());
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
            code = sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            code = sqlite3_bind_double(m_statement, i + 1, value.toDouble());
            break;
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(value.constData());
            code = sqlite3_bind_text16(m_statement, i + 1, text->utf16(), int(text->size() * sizeof(QChar)),
                                       SQLITE_STATIC);
            break;
        }
        case QMetaType::QByteArray: {
            const auto* bytes = static_cast<const QByteArray*>(value.constData());
            code = sqlite3_bind_blob(m_statement, i + 1, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
            break;
        }
        default:
            code = SQLITE_MISUSE;
            break;
        }
    }
    if (code == SQLITE_OK) {
        code = sqlite3_step(m_statement);
        if (code == SQLITE_DONE)
            *changes = sqlite3_changes(db);
    }
    if (code != SQLITE_DONE)
        *error = rowError(db, code);
    sqlite3_reset(m_statement);
    // Nothing of this row stays bound past it.
    sqlite3_clear_bindings(m_statement);
    return code == SQLITE_DONE;
}
