#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

// console.log for scripts: one log line per call, after a fixed prefix.
class QtJsConsole : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue log READ log CONSTANT)
public:
    explicit QtJsConsole(const QString& prefix, QObject* parent = nullptr);

    QJSValue log();
    Q_INVOKABLE void log_(const QJSValue& msg);

private:
    const QString m_prefix;
    QJSValue m_log;
};
