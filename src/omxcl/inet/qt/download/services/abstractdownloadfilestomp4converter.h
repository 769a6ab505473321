#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadFilesFfmpegConverter;

// Turns a request for mp4 files into a conversion task that copies the streams as they are.
class AbstractDownloadFilesToMp4Converter : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadFilesToMp4Converter(QSharedPointer<AbstractDownloadFilesFfmpegConverter> converter,
                                                 QObject* parent = nullptr);

public slots:
    void convert(qint64 downloadId, QList<int> files, QString destinationDir);

private:
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> m_converter;
};
