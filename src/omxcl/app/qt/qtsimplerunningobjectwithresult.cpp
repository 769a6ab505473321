/*
 * Passes the parent on; subclasses supply starting and aborting.
 */
#include "qtsimplerunningobjectwithresult.h"

QtSimpleRunningObjectWithResult::QtSimpleRunningObjectWithResult(QObject* parent)
    : QtRunningObjectWithResult(parent)
{
}
