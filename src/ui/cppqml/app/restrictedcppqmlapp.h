#pragma once

#include <QObject>
#include <QSharedPointer>

class CppQmlApp;

// Appr: what QML fetched at run time may see of App, and nothing more.
class RestrictedCppQmlApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* remoteBanner READ remoteBanner CONSTANT)
    Q_PROPERTY(QString serverCommonGetParameters READ serverCommonGetParameters CONSTANT)
public:
    explicit RestrictedCppQmlApp(QSharedPointer<CppQmlApp> app, QObject* parent = nullptr);
    ~RestrictedCppQmlApp() override;

    QObject* remoteBanner() const;
    QString serverCommonGetParameters() const;

private:
    QSharedPointer<CppQmlApp> m_app;
};
