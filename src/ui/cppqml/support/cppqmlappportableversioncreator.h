#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <functional>

class QtAbstractErrorToString;
class QtFileOpsThreadsManager;
class QtRunningObjectWithResult;

// The "create a portable version" dialog's view of the portable copy
// (App.portableVersionCreator). The last creator stays until the next
// create(), so its error can be read after running(false).
class CppQmlAppPortableVersionCreator : public QObject
{
    Q_OBJECT
public:
    // makeCreator gives a creator with a create(QString) slot and a
    // progress(int) signal; it runs in the file thread of the path's storage.
    CppQmlAppPortableVersionCreator(std::function<QtRunningObjectWithResult*()> makeCreator,
                                    QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                    QSharedPointer<QtAbstractErrorToString> errorToText, QObject* parent = nullptr);
    ~CppQmlAppPortableVersionCreator() override;

    Q_INVOKABLE QString errorString(bool shortVersion) const;

signals:
    void running(bool isRunning);
    void progress(int percents);

public slots:
    void create(QString path);

private:
    std::function<QtRunningObjectWithResult*()> m_makeCreator;
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreads;
    QSharedPointer<QtAbstractErrorToString> m_errorToText;
    QPointer<QtRunningObjectWithResult> m_creator;
};
