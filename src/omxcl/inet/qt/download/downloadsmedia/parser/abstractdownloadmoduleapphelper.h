#pragma once

#include <QObject>
#include <QWeakPointer>

// Reads the application's state through the object the program hands down.
class AbstractDownloadModuleAppHelper : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadModuleAppHelper(QWeakPointer<QObject> app, QObject* parent = nullptr);

    bool pluginsAllowWbCookies() const;
    // The bound on one plug-in script call; 0 when the application sets none.
    int pluginsCallBoundMs() const;
    // How long the downloads' thread waits for a plug-in's answer; 0 when the application sets none.
    int pluginsAnswerWaitMs() const;

private:
    QWeakPointer<QObject> m_app;
};
