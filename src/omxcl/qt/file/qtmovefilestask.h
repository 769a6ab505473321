/*
 * Holds the description of a move together with its progress, so that a run can go on from the
 * file and byte where an earlier one stopped.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QStringList>

// One persistent file-move task: files relative to currentRootPath go to the
// same relative places below newRootPath.
struct QtMoveFilesTask
{
    enum Stage { Created = 0, NewRootExists = 1, MethodChosen = 2, SizesKnown = 3 };
    enum MoveMethod { ByRename = 0, ByCopy = 1 };

    int stage = Created;
    QString currentRootPath;
    QStringList files;
    // Matches files by index and may be shorter until the stage is SizesKnown.
    QList<qint64> filesSizes;
    bool separateLocationMode = false;
    QString newRootPath;
    // Matches files by index; an entry missing for the current file means that its final name is
    // not settled yet.
    QStringList newFiles;
    int currentFileIndex = 0;
    qint64 currentFileBytesCopied = 0;
    int moveMethod = ByRename;
    AbstractError error;
    QDateTime errorTime;

    bool isDone() const { return currentFileIndex >= files.size(); }
    bool isFailed() const { return error.isError(); }
    bool isStarted() const { return currentFileIndex != 0 || currentFileBytesCopied != 0; }
};

using MoveFilesTask = QtMoveFilesTask;

Q_DECLARE_METATYPE(QtMoveFilesTask)
