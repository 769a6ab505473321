#pragma once

#include <QVariantHash>

#include "settings/abstractuidownloadsautoretrymanager.h"

// Automatic retries of an engine in another process: copies of its allowed
// error kinds and of its downloads set to retry, asked for on each connect.
class RemoteUiDownloadsAutoRetryManager : public AbstractUiDownloadsAutoRetryManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsAutoRetryManager"); }

    explicit RemoteUiDownloadsAutoRetryManager(QObject* parent = nullptr);

    bool isErrorAutoRetryAllowedByUser(AbstractUiError* error) const override;
    void setErrorAllowAutoRetryByUser(AbstractUiError* error, bool allow) override;
    bool isErrorAutoRetryAllowedByCore(AbstractUiError* error) const override;
    bool isDownloadSetToAutoRetry(qint64 downloadId) const override;
    QList<qint64> downloadsIds() const override { return m_downloadsIds; }
    QSet<DownloadErrorAllowedToAutoRetry> allowedErrors() const override { return m_allowedErrors; }

public slots:
    void processResponse(const QVariantHash& hash);
    void onConnected();

signals:
    void sendRequest(QVariantHash hash);

private:
    QSet<DownloadErrorAllowedToAutoRetry> m_allowedErrors;
    QList<qint64> m_downloadsIds;
};
