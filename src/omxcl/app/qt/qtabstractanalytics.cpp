/*
 * Hands the parent to QObject, which ties the object's lifetime to it.
 */
#include "qtabstractanalytics.h"

QtAbstractAnalytics::QtAbstractAnalytics(QObject* parent) : QObject(parent)
{
}
