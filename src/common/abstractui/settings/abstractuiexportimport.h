#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class AbstractUiError;

// Export and import of downloads and settings. Every call ends with exactly
// one pair of finished signals: the QML one first, then "_nonQml".
class AbstractUiExportImport : public QObject
{
    Q_OBJECT
public:
    explicit AbstractUiExportImport(QObject* parent = nullptr);
    ~AbstractUiExportImport() override;

public slots:
    // `ids` are download ids as numbers.
    virtual void exportDownloadsAsListOfUrls(QVariantList ids, bool finishedOnly, QString file) = 0;
    // `fields` is a mask of AbstractDownloadsUi::DownloadExportField.
    virtual void exportDownloadsToCsv(QVariantList ids, int fields, bool finishedOnly, QString file) = 0;
    virtual void exportDownloads(QVariantList ids, bool finishedOnly, QString file) = 0;
    virtual void importDownloads(QString file) = 0;
    virtual void exportSettings(QString file) = 0;
    virtual void importSettings(QString file) = 0;

signals:
    // `error` lives only while the signal is delivered.
    void exportFinished(QString file, AbstractUiError* error);
    void exportFinished_nonQml(QString file, AbstractError error);
    void importFinished(QString file, AbstractUiError* error);
    void importFinished_nonQml(QString file, AbstractError error);

protected:
    void emitExportFinished(const QString& file, const AbstractError& error);
    void emitImportFinished(const QString& file, const AbstractError& error);
};
