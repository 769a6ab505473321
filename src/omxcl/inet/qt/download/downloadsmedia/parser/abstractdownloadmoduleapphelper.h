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

private:
    QWeakPointer<QObject> m_app;
};
