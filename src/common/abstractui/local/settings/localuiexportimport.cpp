/*
 * Passes each export or import request to one of two engine objects, one for settings and one for
 * downloads, and reports the outcome. The work is done while the arguments of the report call are
 * evaluated, so the result is final when it is reported and the calling thread waits until then.
 * Download ids arrive as variants and go through idsOf first.
 */
#include "settings/localuiexportimport.h"

#include "appdownloadsexportimport.h"
#include "appsettingsexportimport.h"

namespace {

// An element that is no number becomes 0.
QList<qint64> idsOf(const QVariantList& ids)
{
    // Order, duplicates and length are kept: {"12", 7, 7} becomes {12, 7, 7}, and an empty list
    // stays empty.
    QList<qint64> result;
    result.reserve(ids.size());
    for (const QVariant& id : ids)
        result.append(id.toLongLong());
    return result;
}

} // namespace

// Both pointers must be set, since the slots use them unchecked.
LocalUiExportImport::LocalUiExportImport(QSharedPointer<AppSettingsExportImport> settingsExportImport,
                                         QSharedPointer<AppDownloadsExportImport> downloadsExportImport,
                                         QObject* parent)
    : AbstractUiExportImport(parent), m_settingsExportImport(std::move(settingsExportImport)),
      m_downloadsExportImport(std::move(downloadsExportImport))
{
}

LocalUiExportImport::~LocalUiExportImport() = default;

void LocalUiExportImport::exportDownloadsAsListOfUrls(QVariantList ids, bool finishedOnly, QString file)
{
    emitExportFinished(file, m_downloadsExportImport->exportDownloadsAsListOfUrls(idsOf(ids), finishedOnly, file));
}

void LocalUiExportImport::exportDownloadsToCsv(QVariantList ids, int fields, bool finishedOnly, QString file)
{
    emitExportFinished(file, m_downloadsExportImport->exportDownloadsToCsv(idsOf(ids), fields, finishedOnly, file));
}

void LocalUiExportImport::exportDownloads(QVariantList ids, bool finishedOnly, QString file)
{
    emitExportFinished(file, m_downloadsExportImport->exportDownloads(idsOf(ids), finishedOnly, file));
}

void LocalUiExportImport::importDownloads(QString file)
{
    emitImportFinished(file, m_downloadsExportImport->importDownloads(file));
}

void LocalUiExportImport::exportSettings(QString file)
{
    emitExportFinished(file, m_settingsExportImport->exportSettings(file));
}

void LocalUiExportImport::importSettings(QString file)
{
    emitImportFinished(file, m_settingsExportImport->importSettings(file));
}
