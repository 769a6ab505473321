#pragma once

#include <QObject>
#include <QUrl>

// A URL that QML can inspect and correct (App.tools.url()).
class CppQmlUrl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
public:
    explicit CppQmlUrl(QObject* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);

    Q_INVOKABLE bool isValid() const;
    Q_INVOKABLE QString scheme() const;
    Q_INVOKABLE QString host() const;
    // A bare host typed by the user becomes an https URL.
    Q_INVOKABLE bool correctUserInput();
    Q_INVOKABLE QString toLocalFile() const;
    Q_INVOKABLE QString toFullyEncodedString() const;

signals:
    void urlChanged();

private:
    QUrl m_url;
};
