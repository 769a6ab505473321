/*
 * Reduces a UI error to its category and code, as an entry for the allowed errors or as input to
 * the engine's core rule.
 */
#include "settings/abstractuidownloadsautoretrymanager.h"

#include "abstractuierror.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"

AbstractUiDownloadsAutoRetryManager::AbstractUiDownloadsAutoRetryManager(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsAutoRetryManager::~AbstractUiDownloadsAutoRetryManager() = default;

DownloadErrorAllowedToAutoRetry AbstractUiDownloadsAutoRetryManager::entryOf(const AbstractUiError& error)
{
    return {error.category(), error.code()};
}

bool AbstractUiDownloadsAutoRetryManager::isAllowedByCoreRule(const AbstractUiError* error)
{
    if (!error)
        return false;
    // The core rule takes a plain error, so one is rebuilt from code and category, with the last
    // argument left empty.
    const AbstractError plain(error->code(), error->category().toStdString(), {});
    return AbstractDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(plain);
}
