/*
 * Passes the parent to QObject; subclasses do the launching in launchServer().
 */
#include "qtabstractserverlauncher.h"

QtAbstractServerLauncher::QtAbstractServerLauncher(QObject* parent)
    : QObject(parent)
{
}
