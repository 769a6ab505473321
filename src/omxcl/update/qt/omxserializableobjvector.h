#pragma once

#include <cstddef>
#include <memory>

#include "omxserializable.h"

// A list of records, serialized as the repeated member "item" of its own
// stream: read from an array (or an object's "item", one value or an array),
// written as array items. Reading stops at the first item that fails to
// read; the items read before it stay.
class omxSerializableObjVector : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    virtual std::shared_ptr<omxSerializable> createItem() = 0;
    virtual void appendItem(std::shared_ptr<omxSerializable> item) = 0;
    virtual void clearItems() = 0;
    virtual std::size_t itemCount() const = 0;
    virtual omxSerializable* itemAt(std::size_t index) const = 0;
};
