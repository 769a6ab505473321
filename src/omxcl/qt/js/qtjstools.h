#pragma once

#include <QObject>
#include <QString>

// URL resolution and temporary files for scripts.
class QtJsTools : public QObject
{
    Q_OBJECT
public:
    explicit QtJsTools(const QString& tmpFolder, QObject* parent = nullptr);

    Q_INVOKABLE QString resolvedUrl(const QString& relativeUrl, const QString& baseUrl);
    Q_INVOKABLE QObject* createTmpFile(const QString& name);

private:
    const QString m_tmpFolder;
};
