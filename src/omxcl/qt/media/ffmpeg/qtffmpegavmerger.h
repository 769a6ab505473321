#pragma once

#include "app/qt/abstracterror.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class QtFfmpegManager;

// Joins a video file and an audio file into one, copying both streams.
class QtFfmpegAvMerger : public QObject
{
    Q_OBJECT
public:
    explicit QtFfmpegAvMerger(QSharedPointer<QtFfmpegManager> ffmpegManager, QObject* parent = nullptr);

    int nextId();
    bool isSupported(bool recheck) const;

    // The ffmpeg arguments of a merge.
    static QStringList mergeArguments(const QString& videoFile, const QString& audioFile, const QString& resultFile,
                                      const QString& resultFileFormat);

signals:
    void progress(int id, int currentSeconds, int totalSeconds);
    void finished(int id, AbstractError error, qlonglong fileSize);

public slots:
    // May be called from any thread.
    void merge(int id, QString videoFile, QString audioFile, QString resultFile, QString resultFileFormat);
    void abort(int id);

private slots:
    void onFfmpegFinished(int id, AbstractError error, int exitCode);

private:
    QSharedPointer<QtFfmpegManager> ffmpegManager;
    QMutex resultFilesMutex;
    QHash<int, QString> resultFiles;
};
