/*
 * Keeps list items as shared pointers, so a record can live on elsewhere after clearItems().
 */
#pragma once

#include <vector>

#include "omxserializableobjvector.h"

// The list's storage: shared records of one type.
template <typename T>
class omxSerializablePtrObjVector : public omxSerializableObjVector
{
public:
    std::vector<std::shared_ptr<T>> items;

    void appendItem(std::shared_ptr<omxSerializable> item) override
    {
        // An item that is null or not a T is dropped without an error, so the count stays as it
        // was.
        if (auto typed = std::dynamic_pointer_cast<T>(item))
            items.push_back(std::move(typed));
    }
    void clearItems() override { items.clear(); }
    std::size_t itemCount() const override { return items.size(); }
    omxSerializable* itemAt(std::size_t index) const override { return items.at(index).get(); }
};
