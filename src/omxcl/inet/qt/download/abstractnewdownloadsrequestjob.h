#pragma once

#include "inet/qt/download/abstractnewdownloadsrequest.h"

// A request with the id that its answer is matched by.
struct AbstractNewDownloadsRequestJob
{
    qint64 id = 0;
    AbstractNewDownloadsRequest request;
};

Q_DECLARE_METATYPE(AbstractNewDownloadsRequestJob)
