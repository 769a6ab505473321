/*
 * Declares the in-process form of export and import, which shares ownership of the two engine
 * objects that do the work. It keeps no state between calls, so requests may come in any order.
 */
#pragma once

#include "settings/abstractuiexportimport.h"

#include <QSharedPointer>

class AppDownloadsExportImport;
class AppSettingsExportImport;

// Export and import on the engine of this process: one synchronous call each,
// reported before the slot returns.
class LocalUiExportImport : public AbstractUiExportImport
{
    Q_OBJECT
public:
    LocalUiExportImport(QSharedPointer<AppSettingsExportImport> settingsExportImport,
                        QSharedPointer<AppDownloadsExportImport> downloadsExportImport, QObject* parent = nullptr);
    ~LocalUiExportImport() override;

public slots:
    void exportDownloadsAsListOfUrls(QVariantList ids, bool finishedOnly, QString file) override;
    void exportDownloadsToCsv(QVariantList ids, int fields, bool finishedOnly, QString file) override;
    void exportDownloads(QVariantList ids, bool finishedOnly, QString file) override;
    void importDownloads(QString file) override;
    void exportSettings(QString file) override;
    void importSettings(QString file) override;

private:
    // Shared ownership keeps both engine objects alive as long as this one, whoever else lets go
    // of them.
    QSharedPointer<AppSettingsExportImport> m_settingsExportImport;
    QSharedPointer<AppDownloadsExportImport> m_downloadsExportImport;
};
