#pragma once

#include <QObject>

// An import of another version's data into the current database.
class AbstractDataImportManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDataImportManager(QObject* parent = nullptr);

    virtual bool isImportDone() = 0;
};
