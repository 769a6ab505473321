/*
 * Passes each export or import on as a request and reports its end when the engine answers. The
 * calls return no result; processResponse later emits the finish with the file and the error.
 * Nothing is remembered here about requests in progress, so the file in the answer is what ties it
 * to a call.
 */
#include "remoteuiexportimport.h"

#include <QThread>

#include "errorfromvariant.h"

RemoteUiExportImport::RemoteUiExportImport(QObject* parent) : AbstractUiExportImport(parent) {}

void RemoteUiExportImport::send(const QString& reason, QVariantHash keys)
{
    // These go in after the caller's keys and replace any of the same name.
    keys.insert(QStringLiteral("name"), name());
    keys.insert(QStringLiteral("reason"), reason);
    emit sendRequest(keys);
}

void RemoteUiExportImport::exportDownloadsAsListOfUrls(QVariantList ids, bool finishedOnly, QString file)
{
    // The path is sent as given, without any conversion or check on this side.
    send(QStringLiteral("exportDownloadsAsListOfUrls"),
         {{QStringLiteral("ids"), ids}, {QStringLiteral("finishedOnly"), finishedOnly}, {QStringLiteral("file"), file}});
}

void RemoteUiExportImport::exportDownloadsToCsv(QVariantList ids, int fields, bool finishedOnly, QString file)
{
    send(QStringLiteral("exportDownloadsToCsv"),
         {{QStringLiteral("ids"), ids},
          {QStringLiteral("fields"), fields},
          {QStringLiteral("finishedOnly"), finishedOnly},
          {QStringLiteral("file"), file}});
}

void RemoteUiExportImport::exportDownloads(QVariantList ids, bool finishedOnly, QString file)
{
    send(QStringLiteral("exportDownloads"),
         {{QStringLiteral("ids"), ids}, {QStringLiteral("finishedOnly"), finishedOnly}, {QStringLiteral("file"), file}});
}

void RemoteUiExportImport::importDownloads(QString file)
{
    send(QStringLiteral("importDownloads"), {{QStringLiteral("file"), file}});
}

void RemoteUiExportImport::exportSettings(QString file)
{
    send(QStringLiteral("exportSettings"), {{QStringLiteral("file"), file}});
}

void RemoteUiExportImport::importSettings(QString file)
{
    send(QStringLiteral("importSettings"), {{QStringLiteral("file"), file}});
}

void RemoteUiExportImport::processResponse(const QVariantHash& hash)
{
    // The queued call holds its own copy of the hash, so it can run on this object's thread after
    // the caller has moved on.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const bool exported = reason == QLatin1String("exportFinished");
    // Any reason other than the two endings is ignored, so exported being false below means an
    // import ended.
    if (!exported && reason != QLatin1String("importFinished"))
        return;
    const QString file = hash.value(QStringLiteral("file")).toString();
    const AbstractError error = errorFromVariant(hash.value(QStringLiteral("error")));
    if (exported)
        emitExportFinished(file, error);
    else
        emitImportFinished(file, error);
}
