#pragma once

#include <QVariantHash>

#include "settings/abstractuiexportimport.h"

// Export and import done by an engine in another process, on its files; only
// the end comes back, matched by file.
class RemoteUiExportImport : public AbstractUiExportImport
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiExportImport"); }

    explicit RemoteUiExportImport(QObject* parent = nullptr);

public slots:
    void exportDownloadsAsListOfUrls(QVariantList ids, bool finishedOnly, QString file) override;
    void exportDownloadsToCsv(QVariantList ids, int fields, bool finishedOnly, QString file) override;
    void exportDownloads(QVariantList ids, bool finishedOnly, QString file) override;
    void importDownloads(QString file) override;
    void exportSettings(QString file) override;
    void importSettings(QString file) override;
    void processResponse(const QVariantHash& hash);

signals:
    void sendRequest(QVariantHash hash);

private:
    void send(const QString& reason, QVariantHash keys);
};
