#pragma once

#include "app/qt/abstracterror.h"
#include "app/qt/qtrunningobject.h"

#include <QSharedPointer>

class QtAsyncFile;
class QtFileOpsThreadsManager;

// Copies one file through two asynchronous handles, each in the file thread of
// its storage, one chunk in flight at a time; can resume at an offset.
class QtFileCopier : public QtRunningObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultChunkSize = 524288;

    QtFileCopier(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent = nullptr);
    ~QtFileCopier() override;

    // Process-wide pace of new copiers; a slower pace lets tests stop a copy mid-file.
    static void setDefaultPace(qint64 chunkSize, int delayMsecBetweenChunks);

signals:
    void fileCreated(QString file);
    void progressChanged(qint64 currentProgress, qint64 totalProgress);
    void finished(QString newName, AbstractError error);

public slots:
    void copyFile(QString currentName, QString newDesiredName, qint64 resumeFrom, bool renameIfExists);
    void copyFile(QString currentName, QString newDesiredName, qint64 resumeFrom);
    void copyFile(QString currentName, QString newDesiredName);
    void abort();

private slots:
    void onFileSize(qint64 s);
    void onFileFailed(AbstractError error);
    void onFileData(QByteArray data);
    void onFileWritten(qint64 size);
    void onFileOpened();
    void onFileClosed();

private:
    QtAsyncFile* makeHandle(const QString& path);
    void release(QtAsyncFile*& handle);
    void readNextChunk();
    void checkCompletion();
    QString prefix() const;

    QSharedPointer<QtFileOpsThreadsManager> m_threadsManager;
    QString m_currentName;
    QString m_newName;
    AbstractError m_error;
    qint64 m_progress = 0;
    qint64 m_size = -1;
    QtAsyncFile* m_input = nullptr;
    QtAsyncFile* m_output = nullptr;
    bool m_aborted = false;
    qint64 m_resumeFrom = 0;
    bool m_started = false;
    qint64 m_chunkSize;
    int m_chunkDelayMsec;
};
