/*
 * Declares the folder copier and the state that one run carries from one event loop step to the
 * next. The iterator serves the listing, which fills the lists of files, links and folders that
 * the later steps use up. The running flag and the result belong to the base class.
 */
#pragma once

#include "app/qt/qtrunningobjectwithresult.h"

#include <QDir>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <memory>

class QDirIterator;
class QtFileCopier;
class QtFileOpsThreadsManager;

// Copies a folder tree into another folder without blocking its thread: lists
// in slices, makes the folders, copies file by file, then re-creates the links.
class QtFilePathCopier : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    // Entries examined in one step: 700 entries take three.
    static constexpr int ListingSlice = 300;

    QtFilePathCopier(QSharedPointer<QtFileOpsThreadsManager> threadsManager, QObject* parent = nullptr);
    ~QtFilePathCopier() override;

signals:
    void progress(qint64 current, qint64 total);

public slots:
    void copy(QString srcPath, QString dstPath, QSet<QString> ignoreSuffixies, QStringList ignoreDirs);
    void copy(QString srcPath, QString dstPath, QSet<QString> ignoreSuffixies);
    void copy(QString srcPath, QString dstPath);

private slots:
    void resume();
    void onFileProgressChanged(qint64 currentProgress, qint64 totalProgress);
    void onFileFinished(QString newName, AbstractError error);

private:
    struct FileEntry {
        QString relativePath;
        qint64 size = 0;
    };
    struct LinkEntry {
        QString linkPath;
        // Relative to the source root if targetIsRelative is set, and then resolved against the
        // target root.
        QString target;
        bool targetIsRelative = false;
    };

    void listSlice();
    bool isIgnored(const QFileInfo& entry, const QString& relativePath) const;
    void copyHead();
    void makeLinks();
    void end(const AbstractError& error);

    QtFileCopier* m_fileCopier;
    QSet<QString> m_ignoreSuffixies;
    QStringList m_ignoreDirs;
    QDir m_source;
    QDir m_target;
    // Set only while listing; resume() picks its phase by it.
    std::unique_ptr<QDirIterator> m_iterator;
    QList<FileEntry> m_files;
    QList<LinkEntry> m_links;
    QSet<QString> m_folders;
    qint64 m_total = 0;
    // Counts finished files only; the current file's bytes are added when progress is emitted.
    qint64 m_copiedTotal = 0;
};
