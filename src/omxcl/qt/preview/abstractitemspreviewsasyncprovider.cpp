#include "qt/preview/abstractitemspreviewsasyncprovider.h"

AbstractItemsPreviewsAsyncProvider::AbstractItemsPreviewsAsyncProvider(QObject* parent) : QObject(parent)
{
}

AbstractItemsPreviewsAsyncProvider::~AbstractItemsPreviewsAsyncProvider() = default;
