#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"

AbstractDownloadsAuthManager::AbstractDownloadsAuthManager(QObject* parent) : AbstractDownloadsQuestionHolder(parent)
{
}

AbstractDownloadsAuthManager::~AbstractDownloadsAuthManager() = default;

void AbstractDownloadsAuthManager::reportProcessed(const AbstractDownload* d, bool retryDownload)
{
    emit authProcessed(d, retryDownload);
}
