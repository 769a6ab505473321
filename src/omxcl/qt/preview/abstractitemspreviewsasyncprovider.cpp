/*
 * Registers AbstractItemPreview with the meta-type system during static initialization, before a
 * queued connection has to copy one, and defines the provider's plain constructor and destructor.
 */
#include "qt/preview/abstractitemspreviewsasyncprovider.h"

namespace {
// The preview travels in queued signals.
const int s_abstractItemPreviewRegistered = (qRegisterMetaType<AbstractItemPreview>("AbstractItemPreview"), 0);
} // namespace

AbstractItemsPreviewsAsyncProvider::AbstractItemsPreviewsAsyncProvider(QObject* parent) : QObject(parent)
{
}

AbstractItemsPreviewsAsyncProvider::~AbstractItemsPreviewsAsyncProvider() = default;
