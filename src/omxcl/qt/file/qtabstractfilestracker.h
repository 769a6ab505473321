#pragma once

#include <QObject>
#include <QSet>

// Reports which names appeared in and disappeared from a folder.
class QtAbstractFilesTracker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(QString path, QSet<QString> newFiles, QSet<QString> removedFiles);
};
