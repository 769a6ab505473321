#include "qt/js/qtjssignalhandlers.h"

QtJsSignalHandlers::QtJsSignalHandlers(QObject* parent) : QObject(parent) {}

const char* QtJsSignalHandlers::installScript()
{
    // A function keeps its wrappers (one per target), so a disconnect with the
    // script's own function finds what was connected.
    return "(function(door) {"
           " var connect = Function.prototype.connect, disconnect = Function.prototype.disconnect;"
           " if (typeof connect !== 'function') return;"
           " function wrapperOf(fn, target, make) {"
           "  var list = fn.__guardedHandlers || [];"
           "  for (var i = 0; i < list.length; ++i) if (list[i].t === target) return list[i].w;"
           "  if (!make) return undefined;"
           "  var w = function() { var args = arguments, self = this;"
           "   door.run(function() { fn.apply(target === undefined ? self : target, args); }); };"
           "  list.push({ t: target, w: w });"
           "  Object.defineProperty(fn, '__guardedHandlers', { value: list, configurable: true });"
           "  return w;"
           " }"
           " Function.prototype.connect = function(a, b) {"
           "  var fn = b === undefined ? a : b, target = b === undefined ? undefined : a;"
           "  if (typeof fn !== 'function') return b === undefined ? connect.call(this, a) : connect.call(this, a, b);"
           "  return connect.call(this, wrapperOf(fn, target, true));"
           " };"
           " Function.prototype.disconnect = function(a, b) {"
           "  var fn = b === undefined ? a : b, target = b === undefined ? undefined : a;"
           "  var w = typeof fn === 'function' ? wrapperOf(fn, target, false) : undefined;"
           "  if (w) return disconnect.call(this, w);"
           "  return b === undefined ? disconnect.call(this, a) : disconnect.call(this, a, b);"
           " };"
           "})";
}

void QtJsSignalHandlers::run(QJSValue handler)
{
    if (!handler.isCallable())
        return;
    if (m_callGuard)
        m_callGuard([&handler] { handler.call(); });
    else
        handler.call();
}
