/*
 * Passes the parent to QObject, which then deletes the manager with it.
 */
#include "qt/misc/qtabstracttagsmanager.h"

QtAbstractTagsManager::QtAbstractTagsManager(QObject* parent) : QObject(parent)
{
}
