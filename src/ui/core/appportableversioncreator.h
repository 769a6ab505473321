#pragma once

#include "app/qt/qtrunningobjectwithresult.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>

class PortableVersionManager;
class QtFileOpsThreadsManager;
class QtFilePathCopier;

// Copies the installed program into "Veltrane" under a folder of the user's
// choice and makes the copy a portable installation (an empty "portabledata"
// folder beside it). Lives in the destination's file thread; its result may
// be read from any thread.
class AppPortableVersionCreator : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    static const char* const ProductFolderName;
    static const char* const PortableDataFolderName;

    AppPortableVersionCreator(QSharedPointer<PortableVersionManager> portableVersionManager,
                              QSharedPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
                              QObject* parent = nullptr);
    ~AppPortableVersionCreator() override;

    AbstractError error() const override;

    // The folder the copy goes to: the destination, one "/" and "Veltrane".
    static QString targetPath(const QString& destinationPath);

signals:
    void progress(int percents);

public slots:
    void create(QString destinationPath);

private slots:
    void onCopierProgress(qint64 current, qint64 total);
    void onCopierRunning(bool isRunning);

protected:
    void setError(const AbstractError& error) override;

private:
    void fail(const AbstractError& error);

    QSharedPointer<PortableVersionManager> m_portableVersionManager;
    QtFilePathCopier* m_copier;
    QString m_targetPath;
    int m_lastProgress = 0;
    mutable QMutex m_errorMutex;
    AbstractError m_error;
};
