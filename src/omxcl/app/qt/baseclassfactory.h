#pragma once

#include <memory>

// A factory of objects of one class; the caller owns what it makes.
template <class T>
class BaseClassFactory
{
public:
    virtual ~BaseClassFactory() = default;
    // Null when nothing can be made.
    virtual std::unique_ptr<T> create() = 0;
};
