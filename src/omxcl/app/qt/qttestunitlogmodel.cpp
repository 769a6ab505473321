/*
 * An append-only list model: log() adds a row at the end, and views read it back through two named
 * roles.
 */
#include "qttestunitlogmodel.h"

QtTestUnitLogModel::QtTestUnitLogModel(QObject* parent) : QAbstractListModel(parent)
{
}

int QtTestUnitLogModel::rowCount(const QModelIndex&) const
{
    return int(m_records.size());
}

QVariant QtTestUnitLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return {};
    const Record& record = m_records.at(index.row());
    switch (role) {
    case TextRole:
        return record.text;
    case CategoryRole:
        // Handed out as a plain int, so a view needs no knowledge of the enum type.
        return int(record.category);
    default:
        return {};
    }
}

QHash<int, QByteArray> QtTestUnitLogModel::roleNames() const
{
    // The names by which QML delegates reach the roles.
    return {{TextRole, "text"}, {CategoryRole, "category"}};
}

void QtTestUnitLogModel::log(QString text, QtAbstractTestUnit::LogRecordCategory category)
{
    const int row = int(m_records.size());
    // Views must be told before and after the append; with 3 records, the new row is 3 as both
    // first and last.
    beginInsertRows(QModelIndex(), row, row);
    m_records.append({std::move(text), category});
    endInsertRows();
}
