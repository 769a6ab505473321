#pragma once

#include "app/qt/abstracterror.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QSize>

class QtFfmpegManager;

// One still picture of a video (a frame from its middle, or the most
// representative of its first frames when its length is unknown), or a scaled
// copy of an image, written by ffmpeg into the file the caller names. Never
// enlarges; -1 in a dimension keeps the aspect ratio.
class QtFfmpegVideoFileThumbnailExtractor : public QObject
{
    Q_OBJECT

public:
    explicit QtFfmpegVideoFileThumbnailExtractor(QSharedPointer<QtFfmpegManager> ffmpeg, QObject* parent = nullptr);
    // Aborts the ffmpeg runs of the tasks still held.
    ~QtFfmpegVideoFileThumbnailExtractor() override;

    // Task ids double as the ffmpeg manager's launch ids, so they come from it.
    qint64 nextId();
    const QSharedPointer<QtFfmpegManager>& ffmpegManager() const { return m_ffmpeg; }

signals:
    void finished(qint64 taskId, AbstractError error);

public slots:
    // A task id that is still held is ignored.
    void extract(qint64 taskId, QString inputFile, bool isImage, QString outputFile, QSize imageSize);

private slots:
    void onDuration(int id, int seconds);
    void onFfmpegFinished(int id, AbstractError error, int exitCode);

private:
    struct Task
    {
        QString inputFile;
        bool isImage = false;
        QString outputFile;
        QSize imageSize;
        int phase = 0; // 0 while the duration is probed, 1 while the picture is made
        int duration = -1;
    };

    void makePicture(qint64 taskId, Task& task, int duration);

    QSharedPointer<QtFfmpegManager> m_ffmpeg;
    QHash<qint64, Task> m_tasks;
};
