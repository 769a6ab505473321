#pragma once

#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

// New jobs: consecutive ids from the processor's counter and an empty request
// with its defaults.
QString checkIncomingDownloadsProcessorContract(AbstractIncomingDownloadsProcessor& processor);
