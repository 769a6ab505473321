#pragma once

#include "inet/qt/download/downloadfilesconvertresult.h"

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfos3Access;

// Writes what the mp3 and mp4 conversions of a download's files produced into
// its companion record: the task "convertFilesToMp3" into the mp3 part,
// "convertFilesToMp4" into the mp4 part; other tasks change nothing. Entries
// are kept relative ("./...") to the part's base folder where they lie
// below it. Network thread.
class AbstractDownloadPersistentInfos3Updater : public QObject
{
    Q_OBJECT

public:
    explicit AbstractDownloadPersistentInfos3Updater(QSharedPointer<AbstractDownloadsInfos3Access> infos3,
                                                     QObject* parent = nullptr);
    ~AbstractDownloadPersistentInfos3Updater() override;

public slots:
    void convertTaskFinished(int taskId, QString convertTaskName, DownloadFilesConvertResults result);

private:
    QSharedPointer<AbstractDownloadsInfos3Access> m_infos3;
};
