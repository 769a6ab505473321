/*
 * Hands the parent to QObject; listening and queueing are the subclasses' work.
 */
#include "qtabstractserver.h"

QtAbstractServer::QtAbstractServer(QObject* parent)
    : QObject(parent)
{
}
