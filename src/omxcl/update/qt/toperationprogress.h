#pragma once

#include <QtGlobal>

// Progress of a blocking acquisition or installation; abort() is how a stage
// is stopped from another thread.
template <typename T>
class TOperationProgress
{
public:
    virtual ~TOperationProgress() = default;
    virtual T minimum() const { return 0; }
    virtual T maximum() const { return minimum(); }
    virtual T value() const { return minimum(); }
    virtual bool abort() { return false; }
    virtual bool pause() { return false; }
    virtual bool resume() { return false; }
};

using OperationProgress = TOperationProgress<quint64>;
