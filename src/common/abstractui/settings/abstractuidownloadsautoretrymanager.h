#pragma once

#include "inet/qt/download/downloaderrorallowedtoautoretry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>

class AbstractUiError;

// Which kinds of error the user lets the engine retry by itself, and which
// downloads wait for such a retry. A null error is accepted everywhere.
class AbstractUiDownloadsAutoRetryManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractUiDownloadsAutoRetryManager(QObject* parent = nullptr);
    ~AbstractUiDownloadsAutoRetryManager() override;

    Q_INVOKABLE virtual bool isErrorAutoRetryAllowedByUser(AbstractUiError* error) const = 0;
    Q_INVOKABLE virtual void setErrorAllowAutoRetryByUser(AbstractUiError* error, bool allow) = 0;
    // The engine's own fixed rule; the same answer locally and remotely.
    Q_INVOKABLE virtual bool isErrorAutoRetryAllowedByCore(AbstractUiError* error) const = 0;
    Q_INVOKABLE virtual bool isDownloadSetToAutoRetry(qint64 downloadId) const = 0;
    virtual QList<qint64> downloadsIds() const = 0;
    // When a download set to retry is tried next; invalid when not known here.
    virtual QDateTime retryTime(qint64 downloadId) const
    {
        Q_UNUSED(downloadId);
        return {};
    }
    virtual QSet<DownloadErrorAllowedToAutoRetry> allowedErrors() const = 0;

    // The error's kind: its category and code.
    static DownloadErrorAllowedToAutoRetry entryOf(const AbstractUiError& error);
    static bool isAllowedByCoreRule(const AbstractUiError* error);

signals:
    void allowedErrorsChanged();
    void downloadsIdsChanged();
};
