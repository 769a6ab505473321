/*
 * Gives each list item a child stream of its own, while the subclass supplies creation and storage
 * of the items.
 */
#include "omxserializableobjvector.h"

#include "omxserializationiostream.h"

bool omxSerializableObjVector::serialize(omxSerializationIoStream& io, unsigned flags)
{
    static const std::string itemName = "item";
    if (io.isReading()) {
        // Reading replaces the old items, even when the list read is empty.
        clearItems();
        for (const auto& child : io.children(itemName)) {
            auto item = createItem();
            if (!item || !item->serialize(*child, flags))
                return false;
            appendItem(std::move(item));
        }
        return true;
    }
    for (std::size_t i = 0; i < itemCount(); ++i) {
        // The flag lets a list of one still come out as an array.
        const auto child = io.child(itemName, true);
        if (!child || !itemAt(i)->serialize(*child, flags))
            return false;
    }
    return true;
}
