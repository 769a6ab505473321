#include "qt/js/qtjsconsole.h"

#include "qtapplogstream.h"

#include <QJSEngine>

QtJsConsole::QtJsConsole(const QString& prefix, QObject* parent) : QObject(parent), m_prefix(prefix) {}

QJSValue QtJsConsole::log()
{
    if (m_log.isCallable())
        return m_log;
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return m_log;
    // The function hands all its arguments over as one array.
    const QJSValue fn =
        engine->evaluate(QStringLiteral("(function(){return this.log_(Array.prototype.slice.call(arguments));})"));
    if (fn.isError())
        OMX_LOG_DEFAULT << "[QtJsConsole]: initialize error: " << fn.toString();
    else if (fn.isCallable())
        m_log = fn;
    return m_log;
}

void QtJsConsole::log_(const QJSValue& msg)
{
    QString line = m_prefix;
    if (msg.isArray()) {
        const int n = msg.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                line += QLatin1Char(' ');
            line += msg.property(quint32(i)).toString();
        }
    } else {
        line += msg.toString();
    }
    OMX_LOG_DEFAULT << line;
}
