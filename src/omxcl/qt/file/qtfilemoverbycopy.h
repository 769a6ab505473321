/*
 * Declares a mover that passes one file at a time to a QtFileCopier and uses the stored source
 * name as its busy flag: the object counts as idle when that name is empty.
 */
#pragma once

#include "qtabstractfilemover.h"

#include <QSharedPointer>

class QtFileCopier;
class QtFileOpsThreadsManager;

// Moves across storages by copying (resumable), then optionally removing the source.
class QtFileMoverByCopy : public QtAbstractFileMover
{
    Q_OBJECT
public:
    QtFileMoverByCopy(QSharedPointer<QtFileOpsThreadsManager> threadsManager, bool preserveTimes, bool removeSource,
                      QObject* parent = nullptr);

    bool isRunning() const override { return !m_currentName.isEmpty(); }
    using QtAbstractFileMover::moveFile;
    // Declaring this override would hide the base overloads of the same name, hence the
    // using-declaration.
    void moveFile(QString currentName, QString newDesiredName, qint64 resumePos, bool renameIfExists) override;
    void abort() override;

signals:
    void failedRemoveOldFile(QString name);

private slots:
    void onCopyFinished(QString newName, AbstractError error);

private:
    bool m_preserveTimes;
    bool m_removeSource;
    QtFileCopier* m_copier;
    QString m_currentName;
};
