/*
 * Passes the parent to QObject; storing the password is left to subclasses.
 */
#include "qtabstractpasswordkeeper.h"

QtAbstractPasswordKeeper::QtAbstractPasswordKeeper(QObject* parent)
    : QObject(parent)
{
}
