#pragma once

#include <QObject>
#include <QUrl>

// Where the incoming-downloads processor hands the program's own links (the
// remote-control links "vlt://remote_control?..."): the URL-call processor of
// the frontend channel fills it. A link may carry a password: implementations
// never log the query.
class AppUrlCallHandler : public QObject
{
    Q_OBJECT
public:
    explicit AppUrlCallHandler(QObject* parent = nullptr);
    ~AppUrlCallHandler() override;

    virtual bool canProcess(const QUrl& url) const = 0;
    virtual void process(const QUrl& url) = 0;

    // Scheme "vlt" and host "remote_control" (QUrl keeps both in lower case);
    // the query is not looked at. The one test of the program's own links.
    static bool isRemoteControlUrl(const QUrl& url);
};
