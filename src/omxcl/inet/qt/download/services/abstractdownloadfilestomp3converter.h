#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AbstractDownloadFilesFfmpegConverter;

// Turns a request for mp3 files into a conversion task with LAME's encoder.
class AbstractDownloadFilesToMp3Converter : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadFilesToMp3Converter(QSharedPointer<AbstractDownloadFilesFfmpegConverter> converter,
                                                 QObject* parent = nullptr);

    // Equal bounds: that constant bitrate; else the first VBR quality whose range is not below them.
    static QStringList mp3QualityArguments(int minBitrate, int maxBitrate);

public slots:
    // Does nothing without an ffmpeg that has the LAME encoder.
    void convert(qint64 downloadId, QList<int> files, QString destinationDir, int minBitrate, int maxBitrate);

private:
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> m_converter;
};
