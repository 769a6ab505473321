/*
 * Connects one slot to each signal the watched object has beyond QObject's, and appends the
 * sending signal's name on each call.
 */
#include "signalsrecorder.h"

#include <QMetaMethod>

SignalsRecorder::SignalsRecorder(QObject* watched)
{
    const QMetaObject* meta = watched->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onSignal()"));
    // Starting at QObject's method count skips destroyed and objectNameChanged.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(watched, method, this, slot);
    }
}

QList<QByteArray> SignalsRecorder::take()
{
    return std::exchange(names, {});
}

void SignalsRecorder::onSignal()
{
    names.append(sender()->metaObject()->method(senderSignalIndex()).name());
}
