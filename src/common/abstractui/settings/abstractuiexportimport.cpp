/*
 * Reports the end of an export or import twice, wrapping the plain error in a temporary object for
 * the QML signal.
 */
#include "settings/abstractuiexportimport.h"

#include "abstractuierror.h"

AbstractUiExportImport::AbstractUiExportImport(QObject* parent) : QObject(parent) {}

AbstractUiExportImport::~AbstractUiExportImport() = default;

void AbstractUiExportImport::emitExportFinished(const QString& file, const AbstractError& error)
{
    {
        // The block destroys the wrapper before the second signal. A queued connection would
        // receive a dangling pointer, so receivers must connect directly.
        AbstractUiError uiError(error);
        emit exportFinished(file, &uiError);
    }
    emit exportFinished_nonQml(file, error);
}

void AbstractUiExportImport::emitImportFinished(const QString& file, const AbstractError& error)
{
    {
        AbstractUiError uiError(error);
        emit importFinished(file, &uiError);
    }
    emit importFinished_nonQml(file, error);
}
