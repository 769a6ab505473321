#pragma once

#include "inet/qt/download/abstractdownloadmergetaskoptions.h"

#include <QObject>

// Asks whether and how a new download is merged into an existing one. A
// question is known by the pair (new id, existing id); the answer comes
// later with `choosen`.
class AbstractDownloadsMergeOptionsChooser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void choose(qint64 newDownloadId, qint64 existingDownloadId,
                        AbstractDownloadMergeTaskOptions choosenOptions, AbstractDownloadMergeTaskOptions allOptions) = 0;
    // The question is withdrawn; no answer is expected any more.
    virtual void abortChoose(qint64 newDownloadId, qint64 existingDownloadId) = 0;

signals:
    void choosen(qint64 newDownloadId, qint64 existingDownloadId, bool abort,
                 AbstractDownloadMergeTaskOptions choosenOptions);
};
