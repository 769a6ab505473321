#pragma once

#include <vector>

#include "omxserializableobjvector.h"

// A list whose records are held by value; reading and writing are the base's
// "item" forms.
template <typename T>
class omxSerializableSmplObjVector : public omxSerializableObjVector
{
public:
    std::vector<T> items;

    std::shared_ptr<omxSerializable> createItem() override { return std::make_shared<T>(); }
    void appendItem(std::shared_ptr<omxSerializable> item) override
    {
        if (auto* typed = dynamic_cast<T*>(item.get()))
            items.push_back(std::move(*typed));
    }
    void clearItems() override { items.clear(); }
    std::size_t itemCount() const override { return items.size(); }
    omxSerializable* itemAt(std::size_t index) const override
    {
        return const_cast<T*>(&items.at(index));
    }
};
