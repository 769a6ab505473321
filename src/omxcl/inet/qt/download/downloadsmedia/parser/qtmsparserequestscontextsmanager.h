#pragma once

#include <QMap>
#include <QObject>

// What the engine knew of the browser when a parse started.
struct ParseRequestContext
{
    bool allowWebBrowserCookies = false;
    int webBrowser = -1;
};

// The contexts of the parses in flight, by request id.
class QtMsParseRequestsContextsManager : public QObject
{
    Q_OBJECT
public:
    explicit QtMsParseRequestsContextsManager(QObject* parent = nullptr);

    void setContext(int requestId, const ParseRequestContext& context);
    void removeContext(int requestId);
    ParseRequestContext context(int requestId) const;

private:
    QMap<int, ParseRequestContext> m_contexts;
};
