#pragma once

#include "qt/preview/abstractitempreviewsource.h"
#include "qt/preview/images/abstractitempreviewgenerator.h"

#include <QSharedPointer>
#include <memory>

class AbstractDownload;
class AbstractDownloadsSimpleFactory;

// Fetches one announced picture through a hidden download that keeps the bytes
// in memory; the picture is kept as fetched.
class AbstractItemPreviewFromWwwGenerator : public AbstractItemPreviewGenerator
{
    Q_OBJECT

public:
    AbstractItemPreviewFromWwwGenerator(const AbstractItemPreviewSource& source,
                                        QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                        QObject* parent = nullptr);
    // A fetch still running is detached and deleted later.
    ~AbstractItemPreviewFromWwwGenerator() override;

    const AbstractItemPreview& preview() const override { return m_preview; }

public slots:
    void generate() override;

private slots:
    void onDownloadRunning(bool isRunning);

private:
    void releaseDownload(std::unique_ptr<AbstractDownload> download);

    AbstractItemPreviewSource m_source;
    QSharedPointer<AbstractDownloadsSimpleFactory> m_factory;
    AbstractItemPreview m_preview;
    std::unique_ptr<AbstractDownload> m_download;
};
