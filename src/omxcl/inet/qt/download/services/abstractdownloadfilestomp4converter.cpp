/*
 * Starts an mp4 task on the shared ffmpeg converter, under a fresh task id and its own task name.
 */
#include "abstractdownloadfilestomp4converter.h"

#include "abstractdownloadfilesffmpegconverter.h"

AbstractDownloadFilesToMp4Converter::AbstractDownloadFilesToMp4Converter(
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> converter, QObject* parent)
    : QObject(parent)
    , m_converter(std::move(converter))
{
}

void AbstractDownloadFilesToMp4Converter::convert(qint64 downloadId, QList<int> files, QString destinationDir)
{
    // Copying avoids re-encoding, but ffmpeg fails on a file whose streams the mp4 container can't
    // hold.
    const QStringList args{QStringLiteral("-vcodec"), QStringLiteral("copy"), QStringLiteral("-acodec"),
                           QStringLiteral("copy")};
    m_converter->convert(m_converter->nextTaskId(), downloadId, files, true, true, destinationDir, args,
                         QStringLiteral("mp4"), QStringLiteral("convertFilesToMp4"));
}
