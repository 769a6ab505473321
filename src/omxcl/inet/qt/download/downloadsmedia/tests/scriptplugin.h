#pragma once

#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "app/qt/qtappsystemdefaultwebbrowsermanager.h"
#include "app/qt/qtcloneableobject.h"
#include "qtmsjsengine.h"
#include "qtmsjsparsercodeprovider.h"

#include <QFile>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QUrl>

// A site-parser plug-in written by a test: its files in a folder of its own.
class ScriptPlugin
{
public:
    // Each file's name and text, in evaluation order.
    explicit ScriptPlugin(const QList<std::pair<QString, QByteArray>>& files)
    {
        for (const auto& [name, text] : files) {
            QFile f(m_dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            m_urls << QUrl::fromLocalFile(f.fileName());
        }
    }
    // A file of the plug-in that is not one of its scripts.
    void addFile(const QString& name, const QByteArray& text)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QString root() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QList<QUrl> urls() const { return m_urls; }
    QSharedPointer<QtMsJsParserCodeProvider> loadedProvider() const
    {
        auto provider = QSharedPointer<QtMsJsParserCodeProvider>::create(m_urls, QWeakPointer<AbstractDownloadsSimpleFactory>());
        provider->acquire(false);
        return provider;
    }

private:
    QTemporaryDir m_dir;
    QList<QUrl> m_urls;
};

class FixedBrowserManager : public QtAppSystemDefaultWebBrowserManager
{
public:
    explicit FixedBrowserManager(int kind) : m_kind(kind) {}
    int browser() override { return m_kind; }

private:
    int m_kind;
};

class FixedUserAgentManager : public QtAppSystemDefaultUserAgentManager
{
public:
    QString userAgent() override { return QStringLiteral("TestAgent/1"); }
};

// The application object as the program hands it down.
class TestApp : public QtCloneableObject
{
    Q_OBJECT
    Q_PROPERTY(bool pluginsAllowWbCookies READ pluginsAllowWbCookies NOTIFY pluginsAllowWbCookiesChanged)
public:
    explicit TestApp(bool allow) : m_allow(allow) {}
    bool pluginsAllowWbCookies() const { return m_allow; }
    QtCloneableObject* clone() const override { return new TestApp(m_allow); }
signals:
    void pluginsAllowWbCookiesChanged();

private:
    bool m_allow;
};
