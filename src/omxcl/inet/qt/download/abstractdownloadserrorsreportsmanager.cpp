/*
 * Out-of-line constructor and destructor of the abstract error reporter, which adds no state.
 */
#include "abstractdownloadserrorsreportsmanager.h"

AbstractDownloadsErrorsReportsManager::AbstractDownloadsErrorsReportsManager(QObject* parent)
    : QObject(parent)
{
}

AbstractDownloadsErrorsReportsManager::~AbstractDownloadsErrorsReportsManager() = default;
