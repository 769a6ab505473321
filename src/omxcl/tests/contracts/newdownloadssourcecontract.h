#pragma once

#include "inet/qt/download/abstractnewdownloadssource.h"

// A retrieval always ends with finishedRetrievingMoreDownloads (within
// timeoutMs), and takeDownloads hands the gathered downloads out once.
QString checkNewDownloadsSourceContract(AbstractNewDownloadsSource& source, int timeoutMs);
