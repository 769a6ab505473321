#pragma once

#include <QAbstractListModel>
#include <QList>

#include "qtabstracttestunit.h"

// The lines of a self-test for the user interface, in the order they came.
class QtTestUnitLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TextRole = Qt::UserRole + 1, CategoryRole = Qt::UserRole + 2 };

    explicit QtTestUnitLogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Meant for the log signal of the outermost test.
    void log(QString text, QtAbstractTestUnit::LogRecordCategory category);

private:
    struct Record
    {
        QString text;
        QtAbstractTestUnit::LogRecordCategory category;
    };
    QList<Record> m_records;
};
