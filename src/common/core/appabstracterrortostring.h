#pragma once

#include "qt/misc/qtabstracterrortostring.h"

// The main program's error texts: a few application cases, the rest the
// class library's.
class AppAbstractErrorToString : public QtAbstractErrorToString
{
    Q_OBJECT
public:
    explicit AppAbstractErrorToString(QObject* parent = nullptr);

    QString toString(const AbstractError& error, bool shortText) const override;
};
