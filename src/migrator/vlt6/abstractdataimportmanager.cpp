/*
 * Passes the optional parent to QObject, whose ownership rules then apply.
 */
#include "abstractdataimportmanager.h"

AbstractDataImportManager::AbstractDataImportManager(QObject* parent) : QObject(parent)
{
}
