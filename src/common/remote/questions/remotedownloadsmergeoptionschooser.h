#pragma once

#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"

#include <QVariantHash>

// In the engine: puts merge questions to the user interface at the other end
// of one connection and passes its answers on. Keeps no questions.
class RemoteDownloadsMergeOptionsChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
public:
    explicit RemoteDownloadsMergeOptionsChooser(QObject* parent = nullptr);

signals:
    void sendRequest(QVariantHash hash);

public slots:
    void choose(qint64 newDownloadId, qint64 existingDownloadId, AbstractDownloadMergeTaskOptions choosenOptions,
                AbstractDownloadMergeTaskOptions allOptions) override;
    void abortChoose(qint64 newDownloadId, qint64 existingDownloadId) override;
    void processResponse(QVariantHash hash);
};
