#pragma once

#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadsSimpleFactory;
class QtMsBatchVideoParser;
class QtMsJsEngineManager;
class QtMsJsParserCachedResults;
class QtMsVideoParser;
class SimplestCounterCaller;

// The companions a media download makes for itself: no parent, registered
// with the object tracker, owned by the caller.
QtMsVideoParser* makeMsVideoParser(const QWeakPointer<QtMsJsEngineManager>& manager,
                                   const QSharedPointer<QtMsJsParserCachedResults>& cache);
QtMsBatchVideoParser* makeMsBatchVideoParser(const QWeakPointer<QtMsJsEngineManager>& manager,
                                             const QSharedPointer<QtMsJsParserCachedResults>& cache);
SimplestCounterCaller* makeSimplestCounterCaller(const QWeakPointer<AbstractDownloadsSimpleFactory>& factory);
