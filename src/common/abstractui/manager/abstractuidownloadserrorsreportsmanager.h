#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsErrorsReportsManager;
class AbstractUiError;

// Sends the error report of a failed download when the user asks, and tells
// QML when that report is done; results of reports it did not ask for are
// not its business. Main thread.
class AbstractUiDownloadsErrorsReportsManager : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiDownloadsErrorsReportsManager(QSharedPointer<AbstractDownloadsErrorsReportsManager> manager,
                                                     QObject* parent = nullptr);
    ~AbstractUiDownloadsErrorsReportsManager() override;

public slots:
    void reportError(qint64 downloadId);

signals:
    // Code 0: sent. The error object lives only while the signal is delivered.
    void reportFinished(qint64 downloadId, AbstractUiError* error);
    void reportFinished_nonQml(qint64 downloadId, AbstractError error);

private slots:
    void onReportFinished(qint64 downloadId, AbstractError error);

private:
    void emitReportFinished(qint64 downloadId, const AbstractError& error);

    QSharedPointer<AbstractDownloadsErrorsReportsManager> m_manager;
    QSet<qint64> m_asked;
};
