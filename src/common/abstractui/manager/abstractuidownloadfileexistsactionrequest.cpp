/*
 * Builds one file-exists question for QML: the id, the index and the file list are set here once
 * and never changed, as their CONSTANT properties require.
 */
#include "manager/abstractuidownloadfileexistsactionrequest.h"

AbstractUiDownloadFileExistsActionRequest::AbstractUiDownloadFileExistsActionRequest(qint64 downloadId,
                                                                                     int fileIndex,
                                                                                     QStringList files,
                                                                                     QObject* parent)
    : QObject(parent), m_downloadId(downloadId), m_fileIndex(fileIndex), m_files(std::move(files))
{
}
