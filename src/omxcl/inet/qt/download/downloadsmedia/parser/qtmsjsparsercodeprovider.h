#pragma once

#include "app/qt/abstracterror.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>
#include <QWeakPointer>
#include <functional>

class AbstractDownload;
class AbstractDownloadsSimpleFactory;

// The script files of one plug-in: local files read at once, others fetched
// into memory. Items keep the order of the URL list, which is the order the
// engine evaluates them in.
class QtMsJsParserCodeProvider : public QObject
{
    Q_OBJECT
public:
    struct JsCodeItem
    {
        QString name;
        QString code;
    };

    QtMsJsParserCodeProvider(const QList<QUrl>& urls, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                             QObject* parent = nullptr);
    ~QtMsJsParserCodeProvider() override;

    const QList<JsCodeItem>& codeItems() const { return m_items; }
    QDateTime timeLoaded() const { return m_timeLoaded; }
    // For tests of the reload period.
    void setClock(std::function<QDateTime()> now);
    QDateTime now() const;

public slots:
    void acquire(bool forceReload);

signals:
    void finished(AbstractError error);

private slots:
    void onDownloadRunning(bool isRunning);

private:
    void fail(const AbstractError& error);
    void complete();

    QList<QUrl> m_urls;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QList<JsCodeItem> m_items;
    // The load in progress: one slot per URL, filled as files arrive.
    QList<JsCodeItem> m_loading;
    QHash<AbstractDownload*, std::pair<QSharedPointer<AbstractDownload>, int>> m_pending;
    QDateTime m_timeLoaded;
    std::function<QDateTime()> m_now;
};

using QtMsJsParserCodeProviderItem = QtMsJsParserCodeProvider::JsCodeItem;
