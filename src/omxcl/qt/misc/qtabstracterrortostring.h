#pragma once

#include <QObject>
#include <QString>

#include "app/qt/abstracterror.h"

// Turns error records into the texts shown to the user, in a short form for
// narrow places and a long one for places with room. Holds the program's
// fixed table of texts; the application derives from it to add its own.
// Stateless: one instance may serve every thread.
class QtAbstractErrorToString : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractErrorToString(QObject* parent = nullptr);

    // Empty for no error; otherwise the known text joined with the description.
    virtual QString toString(const AbstractError& error, bool shortText) const;
    // The table text for the category and code alone; empty when none.
    virtual QString codeToString(const AbstractError& error, bool shortText) const;
};
