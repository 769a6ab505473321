#pragma once

#include <QChar>
#include <QObject>
#include <QString>

// Follows the removal tasks of downloads' files on the machine that holds
// them, relays the questions a paused task asks and answers whether a path
// exists. Holds no state.
class AbstractUiFilesOps : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool removingFiles READ removingFiles NOTIFY removingFilesChanged)

public:
    explicit AbstractUiFilesOps(QObject* parent = nullptr);
    ~AbstractUiFilesOps() override;

    // At least one removal task runs (or waits for an answer).
    virtual bool removingFiles() const = 0;
    // The directory separator of the machine that holds the files.
    virtual QChar separator() const = 0;

public slots:
    // After a failed file: no flags try it again, ignoreError skips it,
    // ignoreAllErrors skips every later one too. After extraneous files: go on.
    virtual void continueRemoveFiles(qlonglong taskId, bool ignoreError, bool ignoreAllErrors) = 0;
    virtual void abortRemoveFiles(qlonglong taskId) = 0;
    virtual void checkIfPathExists(QString path) = 0;

signals:
    void gotErrorRemovingFile(qlonglong taskId, QString path);
    void extraneousFilesDetected(qlonglong taskId, QString path);
    void removingFilesChanged();
    void pathExistsResult(QString path, bool exists);
};
