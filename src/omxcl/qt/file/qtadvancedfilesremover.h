/*
 * Declares the bookkeeping for removal work that can stop midway and wait for an answer. Each
 * public slot takes a task id and each signal carries one, so the owner can match a question with
 * its continueTask or abortTask call. What must survive such a wait is a Task held in m_tasks
 * under that id: its plan, its position and its waiting marks.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

// Removes files and the folders they leave empty as numbered tasks in its own
// (file) thread; a task pauses on a failure or before removing foreign content.
class QtAdvancedFilesRemover : public QObject
{
    Q_OBJECT
public:
    enum RemoveFlag {
        RemoveRootPathIfEmpty = 0x1,
        AskBeforeRemovingExtraneous = 0x2,
        MoveToRecycleBin = 0x8,
    };
    Q_DECLARE_FLAGS(RemoveFlags, RemoveFlag)
    Q_FLAG(RemoveFlags)

    QtAdvancedFilesRemover(bool ignoreAllErrors, bool missingIsRemoved, QObject* parent = nullptr);

    // Names that never keep a folder alive.
    static bool isLeftover(const QString& name);

signals:
    void taskRunning(qint64 taskId, bool isRunning);
    void gotErrorRemovingFile(qint64 taskId, QString path);
    void extraneousFilesDetected(qint64 taskId, QString path);

public slots:
    // The flags type is spelled with its class name because moc records parameter types as text,
    // and string-based calls match on that text.
    void remove(qint64 taskId, QString path, QStringList files, QtAdvancedFilesRemover::RemoveFlags flags);
    void removeEmptyFoldersOfRemovedFiles(qint64 taskId, QString path, QStringList files, bool removeRootPathIfEmpty);
    void removeEmptyFolder(qint64 taskId, QString path);
    void removeFileIfExists(qint64 taskId, QString file, QtAdvancedFilesRemover::RemoveFlags flags);
    void continueTask(qint64 taskId, bool ignoreError, bool ignoreAllErrors);
    void abortTask(qint64 taskId);

private:
    enum class Method { DeleteFile, RemoveEmptyFolder, RemoveRecursively, ToTrash, Refused };
    struct Item {
        QString folder;
        QString name;
        Method method = Method::DeleteFile;
        // An item with an empty name stands for the folder itself: folder "/d/a" with name "b.txt"
        // gives "/d/a/b.txt", and with no name just "/d/a".
        QString path() const { return name.isEmpty() ? folder : folder + QLatin1Char('/') + name; }
    };
    struct Plan {
        QVector<Item> items;
        bool extraneous = false;
        bool askFirst = false;
    };
    struct Task {
        Plan plan;
        QString canonicalRoot;
        int index = 0;
        bool ignoreAll = false;
        bool waiting = false;
        bool askingAboutExtraneous = false;
    };

    static Plan buildPlan(const QString& path, const QStringList& files, RemoveFlags flags, bool foldersOnly);
    // Splits off the names that would reach outside the root.
    static QStringList takeUnsafeNames(QStringList& files);
    void startTask(qint64 taskId, const QString& root, Plan plan, const QStringList& refused);
    void runTask(qint64 taskId);
    bool removeItem(const Task& task, const Item& item) const;

    bool m_ignoreAllErrors;
    bool m_missingIsRemoved;
    // The hash holds one Task per id, so two tasks alive at the same time need different ids.
    QHash<qint64, Task> m_tasks;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtAdvancedFilesRemover::RemoveFlags)
Q_DECLARE_METATYPE(QtAdvancedFilesRemover::RemoveFlags)
