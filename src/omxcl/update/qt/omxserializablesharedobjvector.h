#pragma once

#include "omxserializableptrobjvector.h"

// A list whose new items are default records of T.
template <typename T>
class omxSerializableSharedObjVector : public omxSerializablePtrObjVector<T>
{
public:
    std::shared_ptr<omxSerializable> createItem() override { return std::make_shared<T>(); }
};
