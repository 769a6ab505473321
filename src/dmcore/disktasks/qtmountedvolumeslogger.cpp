/*
 * Asks Qt for the mounted volumes at each call and logs them one after another, keeping nothing
 * between calls.
 */
#include "disktasks/qtmountedvolumeslogger.h"

#include <QStorageInfo>

#include "qtapplogstream.h"

QtMountedVolumesLogger::QtMountedVolumesLogger(QObject* parent) : QObject(parent)
{
}

void QtMountedVolumesLogger::log()
{
    OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: known mounted volumes:";
    // Counted from 1 anew in each call; the number ties a volume's five lines together when lines
    // from other threads fall between them.
    int n = 0;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        ++n;
        OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: #" << n << ": root path: " << volume.rootPath();
        // Qt gives the device as raw bytes, hence the decoding.
        OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: #" << n << ": device: " << QString::fromLocal8Bit(volume.device());
        OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: #" << n
                        << ": file system type: " << QString::fromLocal8Bit(volume.fileSystemType());
        OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: #" << n << ": bytes available: " << volume.bytesAvailable();
        OMX_LOG_DEFAULT << "[QtMountedVolumesLogger]: #" << n << ": bytes total: " << volume.bytesTotal();
    }
}
