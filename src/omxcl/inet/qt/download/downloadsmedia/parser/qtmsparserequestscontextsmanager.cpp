/*
 * Stores a context for each request id; setting one again replaces it.
 */
#include "qtmsparserequestscontextsmanager.h"

QtMsParseRequestsContextsManager::QtMsParseRequestsContextsManager(QObject* parent) : QObject(parent) {}

void QtMsParseRequestsContextsManager::setContext(int requestId, const ParseRequestContext& context)
{
    m_contexts.insert(requestId, context);
}

void QtMsParseRequestsContextsManager::removeContext(int requestId)
{
    m_contexts.remove(requestId);
}

ParseRequestContext QtMsParseRequestsContextsManager::context(int requestId) const
{
    // An unknown id gives a default context: no browser cookies allowed and browser -1.
    return m_contexts.value(requestId);
}
