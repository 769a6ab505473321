#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class AbstractDownloadsSimpleFactory;

// Calls a URL once, with a hidden information query, so that a server can
// count the call; then deletes itself with its download. Lives in the
// factory's thread.
class SimplestCounterCaller : public QObject
{
    Q_OBJECT

public:
    explicit SimplestCounterCaller(QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent = nullptr);
    ~SimplestCounterCaller() override;

public slots:
    // Only http and https are called: the address comes from remote banners,
    // and another scheme would reach a local module. Others end the caller
    // without a request.
    void callAndDestroySelf(QUrl url);

private slots:
    void onDownloadRunning(bool isRunning);

private:
    QSharedPointer<AbstractDownloadsSimpleFactory> m_factory;
};
