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

private:
    QWeakPointer<QObject> m_app;
};
