/*
 * Passes the parent to QObject; storage and locking are left to implementations.
 */
#include "qt/preview/abstractitemspreviewskeeper.h"

AbstractItemsPreviewsKeeper::AbstractItemsPreviewsKeeper(QObject* parent) : QObject(parent)
{
}
