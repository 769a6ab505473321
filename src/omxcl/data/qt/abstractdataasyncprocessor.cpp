#include "abstractdataasyncprocessor.h"

AbstractDataAsyncProcessor::AbstractDataAsyncProcessor(QObject* parent) : QObject(parent)
{
}
