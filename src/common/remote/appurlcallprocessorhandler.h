#pragma once

#include <QSharedPointer>

#include "appurlcallhandler.h"

class AppUrlCallProcessor;

// Hands the program's own links from the incoming-downloads processor to the
// URL-call processor.
class AppUrlCallProcessorHandler : public AppUrlCallHandler
{
    Q_OBJECT
public:
    explicit AppUrlCallProcessorHandler(QSharedPointer<AppUrlCallProcessor> processor, QObject* parent = nullptr);

    bool canProcess(const QUrl& url) const override;
    void process(const QUrl& url) override;

private:
    QSharedPointer<AppUrlCallProcessor> m_processor;
};
