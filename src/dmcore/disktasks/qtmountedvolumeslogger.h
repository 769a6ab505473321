#pragma once

#include <QObject>

// Writes the mounted volumes to the log, five lines each, so that a report
// of a file-system problem shows where the files were.
class QtMountedVolumesLogger : public QObject
{
    Q_OBJECT
public:
    explicit QtMountedVolumesLogger(QObject* parent = nullptr);

public slots:
    void log();
};
