#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <memory>
#include <utility>

class QTemporaryDir;
class QtFfmpegVideoFileThumbnailExtractor;

// The picture of the first extractor in memory. Output files are made new in
// a private folder of this object (mode 0700, made on first use), never in the
// shared temporary folder where another user could plant a file or a link;
// each is read back and deleted when ffmpeg is done.
class QtFfmpegVideoFileThumbnailExtractor2 : public QObject
{
    Q_OBJECT

public:
    explicit QtFfmpegVideoFileThumbnailExtractor2(QSharedPointer<QtFfmpegVideoFileThumbnailExtractor> extractor,
                                                  QObject* parent = nullptr);
    ~QtFfmpegVideoFileThumbnailExtractor2() override;

    qint64 nextId();
    bool isSupported(bool recheck);
    // Empty until the first extract.
    QString privateFolder() const;

signals:
    void finished(qint64 taskId, QByteArray imageData, AbstractError error);

public slots:
    // Re-posted to this object's thread when called from another. A task id
    // that is still running is ignored.
    void extract(qint64 taskId, QString inputFile, bool isImage, QSize imageSize);

private slots:
    void onExtractorFinished(qint64 taskId, AbstractError error);

private:
    std::pair<QString, AbstractError> createOutputFile();

    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor> m_extractor;
    std::unique_ptr<QTemporaryDir> m_folder;
    QHash<qint64, QString> m_outputs;
};
