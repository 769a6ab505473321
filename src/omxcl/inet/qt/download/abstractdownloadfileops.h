#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsettings.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <utility>

// Keeps what lies on disk in line with a download's record: the static half
// plans one operation per file and applies the results to the record; an
// object performs a plan in the download's writers thread.
class AbstractDownloadFileOps : public QObject
{
    Q_OBJECT
public:
    // Flush: a whole file that keeps its name, put on the disk with its folder.
    enum OperationType { None = 0, Create = 1, Move = 2, AdoptPartialName = 3, CheckExists = 4, Flush = 5 };

    struct FileInitializeOperation
    {
        int type = None;
        QString sourceName;
        QString targetName;
        QString finalName;
        QString resultName;
        bool resultIsTemporary = false;
        QDateTime setLastModifiedDate;
        qint64 createSize = 0;
        bool exists = false;
        // A whole file taking its final name: its data goes to the disk first.
        bool flushFirst = false;
        bool flushed = false;
    };
    using Operations = QList<FileInitializeOperation>;

    explicit AbstractDownloadFileOps(QObject* parent = nullptr);

    static Operations calcFilesInitOps(const AbstractDownloadSettings& settings,
                                       const AbstractDownloadPersistentInfo& info, bool preallocate);
    static FileInitializeOperation calcFileInitOp(const AbstractDownloadSettings& settings,
                                                  const AbstractDownloadFileInfo& file, bool preallocate,
                                                  bool keepPartialSuffix);
    static Operations calcCheckFilesExistsOps(const AbstractDownloadPersistentInfo& info);
    // A Flush for each whole file the plan leaves where it is; empty when there is none.
    static Operations calcFlushWholeFilesOps(const AbstractDownloadSettings& settings,
                                             const AbstractDownloadPersistentInfo& info);
    static void applyFilesInitOpsFinished(const Operations& ops, int count, AbstractDownloadPersistentInfo& info);
    static void applyFilesInitOpFinishedSuccessfully(const FileInitializeOperation& op,
                                                     AbstractDownloadFileInfo& file);

    void setExistingFileReaction(AbstractDownloadExistingFileReaction reaction) { m_existingFileReaction = reaction; }
    void setTruncateFilesWhenCreating(bool truncate) { m_truncateFilesWhenCreating = truncate; }

public slots:
    void performInitializeOps(const QString& dstPath, const AbstractDownloadFileOps::Operations& ops);
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action);

signals:
    void performInitializeOpsFinished(QString dstPath, AbstractDownloadFileOps::Operations ops, int okProcessedCount,
                                      AbstractError error);
    void fileExistsActionRequired(int fileIndex, QStringList files);
    void fileExistsActionApplied(int fileIndex, AbstractDownloadFileExistsAction action, AbstractError error);

private:
    static std::pair<QString, bool> needPath(const AbstractDownloadFileInfo& file, bool fromFinalPath,
                                             const AbstractDownloadSettings& settings, bool keepPartialSuffix);
    static bool isFileComplete(const AbstractDownloadFileInfo& file);

    bool checkIfFileExists(const QString& targetPath, const QString& finalPath);
    void continuePerformInitializeOps();
    bool performCurrentInitializeOp(AbstractDownloadExistingFileReaction reaction, AbstractError& error);
    // Hands the current move or flush to the thread's flushes; the list goes on once its folder is flushed.
    void flushThenMove(AbstractDownloadExistingFileReaction reaction);
    void onFinished(const AbstractError& error);

    std::atomic<int> m_existingFileReaction{DefrNotSpecified};
    std::atomic<bool> m_truncateFilesWhenCreating{true};
    bool m_running = false;
    QString m_dstPath;
    Operations m_ops;
    int m_currentIndex = 0;
    QSet<QString> m_foldersToRemove;
    // Counts the flushes handed over: a stale one's answer is not ours.
    quint64 m_flushTurn = 0;
};

Q_DECLARE_METATYPE(AbstractDownloadFileOps::FileInitializeOperation)
Q_DECLARE_METATYPE(AbstractDownloadFileOps::Operations)
