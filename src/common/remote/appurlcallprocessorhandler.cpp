/*
 * Adapts AppUrlCallProcessor to the AppUrlCallHandler interface: accepts remote-control links only
 * and forwards them, doing nothing when it was given no processor.
 */
#include "appurlcallprocessorhandler.h"

#include "appurlcallprocessor.h"

AppUrlCallProcessorHandler::AppUrlCallProcessorHandler(QSharedPointer<AppUrlCallProcessor> processor,
                                                       QObject* parent)
    : AppUrlCallHandler(parent), m_processor(std::move(processor))
{
}

bool AppUrlCallProcessorHandler::canProcess(const QUrl& url) const
{
    return isRemoteControlUrl(url);
}

void AppUrlCallProcessorHandler::process(const QUrl& url)
{
    if (m_processor)
        m_processor->process(url);
}
