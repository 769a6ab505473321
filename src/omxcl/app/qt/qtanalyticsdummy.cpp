/*
 * Drops the events it is given, so senders need no special case.
 */
#include "qtanalyticsdummy.h"

QtAnalyticsDummy::QtAnalyticsDummy(QObject* parent) : QtAbstractAnalytics(parent)
{
}

void QtAnalyticsDummy::logEvent(QString, QVariantHash)
{
}
