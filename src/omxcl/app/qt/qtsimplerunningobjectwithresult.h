#pragma once

#include "qtrunningobjectwithresult.h"

// A running object with a result that is started and aborted from outside.
class QtSimpleRunningObjectWithResult : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    explicit QtSimpleRunningObjectWithResult(QObject* parent = nullptr);

public slots:
    virtual void start() = 0;
    virtual void abort() = 0;
};
