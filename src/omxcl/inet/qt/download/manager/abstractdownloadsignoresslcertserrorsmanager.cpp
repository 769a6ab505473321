#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"

AbstractDownloadsIgnoreSslCertsErrorsManager::AbstractDownloadsIgnoreSslCertsErrorsManager(QObject* parent)
    : AbstractDownloadsQuestionHolder(parent)
{
}

AbstractDownloadsIgnoreSslCertsErrorsManager::~AbstractDownloadsIgnoreSslCertsErrorsManager() = default;

void AbstractDownloadsIgnoreSslCertsErrorsManager::reportProcessed(const AbstractDownload* d, bool retryDownload)
{
    emit ignoreErrorsRequestProcessed(d, retryDownload);
}
