/*
 * Carries one file-exists question to QML as read-only values fixed at construction, so none of
 * them needs a change signal.
 */
#pragma once

#include <QObject>
#include <QStringList>

// One file-exists question of a download as QML shows it.
class AbstractUiDownloadFileExistsActionRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 downloadId READ downloadId CONSTANT)
    Q_PROPERTY(int fileIndex READ fileIndex CONSTANT)
    Q_PROPERTY(QStringList files READ files CONSTANT)

public:
    // Without a parent the creator owns the object and must delete it or hand it on.
    AbstractUiDownloadFileExistsActionRequest(qint64 downloadId, int fileIndex, QStringList files,
                                              QObject* parent = nullptr);

    qint64 downloadId() const { return m_downloadId; }
    int fileIndex() const { return m_fileIndex; }
    QStringList files() const { return m_files; }

private:
    qint64 m_downloadId;
    int m_fileIndex;
    QStringList m_files;
};
