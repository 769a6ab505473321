#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>

// Sends a download's error report: by HTTP in the engine, over IPC remotely.
class AbstractDownloadsErrorsReportsManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsErrorsReportsManager(QObject* parent = nullptr);
    ~AbstractDownloadsErrorsReportsManager() override;

public slots:
    virtual void reportError(qint64 downloadId, bool byUser) = 0;

signals:
    // Code 0 when the report was sent.
    void reportFinished(qint64 downloadId, AbstractError error);
};
