#pragma once

#include "app/qt/baseclassfactory.h"

class QObject;

// A class factory of Qt objects, made with a parent or without one.
template <class T>
class BaseQtClassFactory : public BaseClassFactory<T>
{
public:
    std::unique_ptr<T> create() override { return create(nullptr); }
    virtual std::unique_ptr<T> create(QObject* parent) = 0;
};
