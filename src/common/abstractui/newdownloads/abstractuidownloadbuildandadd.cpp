/*
 * Reports a failure through two signals in turn, first with an error object, then with the plain
 * error.
 */
#include "abstractuidownloadbuildandadd.h"

#include "abstractuierror.h"

#include <memory>

AbstractUiDownloadBuildAndAdd::AbstractUiDownloadBuildAndAdd(QObject* parent) : QObject(parent) {}

AbstractUiDownloadBuildAndAdd::~AbstractUiDownloadBuildAndAdd() = default;

void AbstractUiDownloadBuildAndAdd::emitFailed(qint64 id, const AbstractError& error, bool allowedToReport)
{
    {
        // Destroyed with this scope, before failed_nonQml goes out.
        const auto uiError = std::make_unique<AbstractUiError>(error);
        emit failed(id, uiError.get(), allowedToReport);
    }
    emit failed_nonQml(id, error, allowedToReport);
}
