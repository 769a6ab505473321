/*
 * Creates the parser and counter-caller helpers with a null parent and passes each through
 * trackQObject before handing it out. The weak manager or factory is promoted at the moment of the
 * call, so when its last owner has already gone the helper's constructor receives a null strong
 * pointer.
 */
#include "msdownloadsmakers.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/simplestcountercaller.h"
#include "parser/qtmsbatchvideoparser.h"
#include "parser/qtmsjsenginemanager.h"
#include "parser/qtmsjsparsercachedresults.h"
#include "parser/qtmsvideoparser.h"

QtMsVideoParser* makeMsVideoParser(const QWeakPointer<QtMsJsEngineManager>& manager,
                                   const QSharedPointer<QtMsJsParserCachedResults>& cache)
{
    return trackQObject(new QtMsVideoParser(manager.toStrongRef(), cache, nullptr));
}

QtMsBatchVideoParser* makeMsBatchVideoParser(const QWeakPointer<QtMsJsEngineManager>& manager,
                                             const QSharedPointer<QtMsJsParserCachedResults>& cache)
{
    return trackQObject(new QtMsBatchVideoParser(manager.toStrongRef(), cache, nullptr));
}

SimplestCounterCaller* makeSimplestCounterCaller(const QWeakPointer<AbstractDownloadsSimpleFactory>& factory)
{
    return trackQObject(new SimplestCounterCaller(factory.toStrongRef(), nullptr));
}
