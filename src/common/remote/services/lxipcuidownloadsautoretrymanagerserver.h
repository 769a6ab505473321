#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractUiDownloadsAutoRetryManager;

// The engine end of "uiDownloadsAutoRetryManager": the error kinds retried
// automatically and the downloads set to retry, on a handshake and on change.
class LxIpcUiDownloadsAutoRetryManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsAutoRetryManager"); }

    explicit LxIpcUiDownloadsAutoRetryManagerServer(QSharedPointer<AbstractUiDownloadsAutoRetryManager> manager,
                                                    QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onAllowedErrorsChanged();
    void onDownloadsIdsChanged();

private:
    QSharedPointer<AbstractUiDownloadsAutoRetryManager> m_manager;
};
