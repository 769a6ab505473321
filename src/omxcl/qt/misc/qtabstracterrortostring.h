#pragma once

#include <QObject>
#include <QString>

#include "app/qt/abstracterror.h"

// Turns error records into the texts shown to the user. The application
// derives from it and knows the texts of its categories and codes.
class QtAbstractErrorToString : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractErrorToString(QObject* parent = nullptr);

    // Empty for no error; otherwise the known text joined with the description.
    virtual QString toString(const AbstractError& error, bool shortText) const;
    // The text known for the category and code; this base knows none.
    virtual QString codeToString(const AbstractError& error, bool shortText) const;
};
