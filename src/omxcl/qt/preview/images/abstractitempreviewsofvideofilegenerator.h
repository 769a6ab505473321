#pragma once

#include "qt/preview/abstractitempreviewsgenerator.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QSize>

class QtFfmpegVideoFileThumbnailExtractor2;

// The two previews of a downloaded video (a frame of it) or image (a scaled
// copy): ffmpeg makes the large one, the small one is scaled from it. One
// extractor serves every such generator: each takes only its own task's answer.
class AbstractItemPreviewsOfVideoFileGenerator : public AbstractItemPreviewsGenerator
{
    Q_OBJECT

public:
    // -1 in a size's dimension keeps the aspect ratio.
    AbstractItemPreviewsOfVideoFileGenerator(const QString& filePath, bool isImage,
                                             QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
                                             const QSize& smallSize, const QSize& largeSize,
                                             QObject* parent = nullptr);
    ~AbstractItemPreviewsOfVideoFileGenerator() override;

    const AbstractItemPreview& smallPreview() const override { return m_smallPreview; }
    const AbstractItemPreview& largePreview() const override { return m_largePreview; }
    bool previewsAreSame() const override { return m_smallSize == m_largeSize; }
    bool readsFile() const override { return true; }

public slots:
    void generate() override;

private slots:
    void onVfteFinished(qint64 taskId, QByteArray imageData, AbstractError error);

private:
    QString m_filePath;
    bool m_isImage = false;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> m_extractor;
    QSize m_smallSize;
    QSize m_largeSize;
    AbstractItemPreview m_smallPreview;
    AbstractItemPreview m_largePreview;
    qint64 m_taskId = -1;
};
