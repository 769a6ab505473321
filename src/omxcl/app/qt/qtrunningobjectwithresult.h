#pragma once

#include "abstracterror.h"
#include "qtrunningobject.h"

// A running object with a result: set before the run ends, so listeners of
// running(false) can read it. Code 0 means success.
class QtRunningObjectWithResult : public QtRunningObject
{
    Q_OBJECT
public:
    explicit QtRunningObjectWithResult(QObject* parent = nullptr);

    virtual AbstractError error() const;

protected:
    virtual void setError(const AbstractError& error);

private:
    AbstractError m_error;
};
