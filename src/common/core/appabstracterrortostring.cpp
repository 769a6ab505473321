/*
 * Picks the text shown for an error by matching its category and code together, and hands
 * unmatched errors to the class library.
 */
#include "appabstracterrortostring.h"

AppAbstractErrorToString::AppAbstractErrorToString(QObject* parent) : QtAbstractErrorToString(parent)
{
}

QString AppAbstractErrorToString::toString(const AbstractError& error, bool shortText) const
{
    // An internal error without a text of its own is not shown.
    if (error.category == "GenericError" && error.code == 4)
        return QString();
    if (error.category == "UrlChecker" && error.code == 1)
        return tr("Downloads from this site are not available");
    if (error.category == "UrlChecker" && error.code == 2)
        return tr("Video downloads require an add-on");
    if (error.category == "lt::libtorrent" && error.code == 134)
        return tr("Files were modified");
    // shortText is passed on here; the texts above are the same either way.
    return QtAbstractErrorToString::toString(error, shortText);
}
