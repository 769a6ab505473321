#pragma once

#include <QVariantHash>

#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"

// Error reports sent by an engine in another process; every one counts as
// asked by the user there.
class RemoteDownloadsErrorsReportsManager : public AbstractDownloadsErrorsReportsManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("downloadsErrsReportsManager"); }

    explicit RemoteDownloadsErrorsReportsManager(QObject* parent = nullptr);

public slots:
    void reportError(qint64 downloadId, bool byUser) override;
    void processResponse(const QVariantHash& hash);

signals:
    void sendRequest(QVariantHash hash);
};
