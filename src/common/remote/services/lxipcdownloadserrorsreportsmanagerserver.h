#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractDownloadsErrorsReportsManager;

// The engine end of "downloadsErrsReportsManager": the user's error reports.
// An engine without a report manager answers each at once with an error.
class LxIpcDownloadsErrorsReportsManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("downloadsErrsReportsManager"); }

    explicit LxIpcDownloadsErrorsReportsManagerServer(QSharedPointer<AbstractDownloadsErrorsReportsManager> manager,
                                                      QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onReportFinished(qint64 downloadId, AbstractError error);

private:
    QSharedPointer<AbstractDownloadsErrorsReportsManager> m_manager;
};
