#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

// The names of the signals an object emits, in order (its own signals, not
// QObject's).
class SignalsRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SignalsRecorder(QObject* watched);

    QList<QByteArray> names;
    QList<QByteArray> take();

private slots:
    void onSignal();
};
