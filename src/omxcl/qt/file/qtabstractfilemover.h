/*
 * Interface for a file move that is followed through signals and can be aborted; the shorter
 * moveFile() forms fill in defaults and forward to the one a subclass supplies.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>

// Moves one file to a new path and reports the name it ended up with.
class QtAbstractFileMover : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRunning() const = 0;

signals:
    void fileCreated(QString name);
    void progressChanged(qint64 currentProgress, qint64 totalProgress);
    void finished(QString newName, AbstractError error);

public slots:
    virtual void moveFile(QString currentName, QString newDesiredName, qint64 resumePos, bool renameIfExists) = 0;
    // Renames on a clash by default. A subclass that overrides moveFile() hides the short forms
    // unless it adds a using declaration.
    void moveFile(QString currentName, QString newDesiredName, qint64 resumePos)
    {
        moveFile(currentName, newDesiredName, resumePos, true);
    }
    void moveFile(QString currentName, QString newDesiredName) { moveFile(currentName, newDesiredName, 0, true); }
    virtual void abort() = 0;
};
