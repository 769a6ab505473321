#include "qtabstracterrortostring.h"

QtAbstractErrorToString::QtAbstractErrorToString(QObject* parent) : QObject(parent)
{
}

QString QtAbstractErrorToString::toString(const AbstractError& error, bool shortText) const
{
    if (error.code == 0)
        return {};
    const QString known = codeToString(error, shortText);
    const QString description = QString::fromStdString(error.description);
    if (known.isEmpty() && description.isEmpty())
        return tr("Unknown error");
    if (known.isEmpty())
        return description;
    if (description.isEmpty() || shortText)
        return known;
    return QStringLiteral("%1 (%2)").arg(known, description);
}

QString QtAbstractErrorToString::codeToString(const AbstractError&, bool) const
{
    return {};
}
