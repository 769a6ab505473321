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
    // Each value read in place by its type, once: QVariant's conversions and
    // type look-ups cost about what SQLite's own bind does.
    const QVariant* value = values.constData();
    for (int i = 1; i <= int(values.size()) && code == SQLITE_OK; ++i, ++value) {
        const void* data = value->constData();
        // The values outlive the step: bound without a copy.
        switch (value->typeId()) {
        case QMetaType::UnknownType:
            code = sqlite3_bind_null(m_statement, i);
            break;
        case QMetaType::Int:
            code = sqlite3_bind_int(m_statement, i, *static_cast<const int*>(data));
            break;
        case QMetaType::Bool:
            code = sqlite3_bind_int(m_statement, i, *static_cast<const bool*>(data) ? 1 : 0);
            break;
        case QMetaType::UInt:
            code = sqlite3_bind_int64(m_statement, i, *static_cast<const uint*>(data));
            break;
        case QMetaType::LongLong:
            code = sqlite3_bind_int64(m_statement, i, *static_cast<const qlonglong*>(data));
            break;
        case QMetaType::Double:
            code = sqlite3_bind_double(m_statement, i, *static_cast<const double*>(data));
            break;
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(data);
            code = text->isNull() ? sqlite3_bind_null(m_statement, i)
                                  : sqlite3_bind_text16(m_statement, i, text->utf16(),
                                                        int(text->size() * sizeof(QChar)), SQLITE_STATIC);
            break;
        }
        case QMetaType::QByteArray: {
            const auto* bytes = static_cast<const QByteArray*>(data);
            code = bytes->isNull() ? sqlite3_bind_null(m_statement, i)
                                   : sqlite3_bind_blob(m_statement, i, bytes->constData(), int(bytes->size()),
                                                       SQLITE_STATIC);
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
    // The row's values stay bound, unread, until the next row binds every
    // placeholder again (their count is checked above): clearing them cost a
    // sixth of the binding.
    sqlite3_reset(m_statement);
    return code == SQLITE_DONE;
}
