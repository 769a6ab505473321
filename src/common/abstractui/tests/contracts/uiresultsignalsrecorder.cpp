/*
 * Records an object's signals without knowing their types when compiled. The constructor connects
 * each signal by index to a method number that no declared slot has, and qt_metacall turns that
 * number back into the signal and copies its arguments. The emissions list keeps them in order of
 * arrival, which brokenPairRule needs to judge neighbours.
 */
#include "uiresultsignalsrecorder.h"

#include "abstractuierror.h"

#include <QMetaMethod>
#include <QThread>

UiResultSignalsRecorder::UiResultSignalsRecorder(QObject* watched, const QMetaObject* interface)
    : QObject(watched), m_watched(watched)
{
    const QMetaObject* meta = watched->metaObject();
    // Method indexes run from base class to derived, so the interface's count ends the range
    // before the signals an implementation adds. The watched object must therefore derive from
    // that interface.
    const int end = interface ? interface->methodCount() : meta->methodCount();
    // Starting past QObject's own methods leaves out destroyed and objectNameChanged.
    for (int i = QObject::staticMetaObject.methodCount(); i < end; ++i) {
        if (meta->method(i).methodType() != QMetaMethod::Signal)
            continue;
        // Each signal reaches a method index of its own beyond this object's.
        const int slot = metaObject()->methodCount() + int(m_signalIndices.size());
        // A direct connection runs inside the emit, in the emitting thread, while a temporary
        // error is still alive; a queued one would come too late.
        QMetaObject::connect(watched, i, this, slot, Qt::DirectConnection);
        m_signalIndices.append(i);
    }
}

int UiResultSignalsRecorder::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    // The base class takes its own method numbers off, so what remains is a position in
    // m_signalIndices.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_signalIndices.size()) {
        const QMetaMethod signal = m_watched->metaObject()->method(m_signalIndices.at(id));
        Emission emission;
        emission.name = signal.name();
        emission.inRecorderThread = QThread::currentThread() == thread();
        for (int i = 0; i < signal.parameterCount(); ++i) {
            const QMetaType type = signal.parameterMetaType(i);
            // Argument 0 is the place of the return value, so parameter i is found at i + 1.
            if (signal.parameterTypeName(i) == "AbstractUiError*") {
                const auto* error = *reinterpret_cast<AbstractUiError* const*>(arguments[i + 1]);
                emission.arguments.append(QVariant::fromValue(error ? error->error() : AbstractError()));
            } else {
                emission.arguments.append(QVariant(type, arguments[i + 1]));
            }
        }
        emissions.append(emission);
    }
    // Numbers used here are taken off as well, as Qt's metacall chain expects; a handled call
    // returns a negative id.
    return id - int(m_signalIndices.size());
}

QList<UiResultSignalsRecorder::Emission> UiResultSignalsRecorder::named(const QByteArray& name) const
{
    QList<Emission> result;
    for (const Emission& e : emissions) {
        if (e.name == name)
            result.append(e);
    }
    return result;
}

namespace {

bool sameArguments(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // Errors are equal by code, category and source; a different description does not break
        // the pair.
        if (a.at(i).metaType() == QMetaType::fromType<AbstractError>() &&
            b.at(i).metaType() == QMetaType::fromType<AbstractError>()) {
            const auto x = a.at(i).value<AbstractError>();
            const auto y = b.at(i).value<AbstractError>();
            if (x.code != y.code || x.category != y.category || x.source != y.source)
                return false;
        } else if (a.at(i).metaType() != b.at(i).metaType() &&
                   (a.at(i).metaType().flags() & QMetaType::IsEnumeration) &&
                   (b.at(i).metaType().flags() & QMetaType::IsEnumeration)) {
            // The QML signal carries the UI's enumeration, the twin the engine's of the same numbers.
            if (a.at(i).toLongLong() != b.at(i).toLongLong())
                return false;
        } else if (a.at(i) != b.at(i)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString UiResultSignalsRecorder::brokenPairRule(const QByteArray& name) const
{
    const QByteArray twin = name + "_nonQml";
    for (int i = 0; i < emissions.size(); ++i) {
        const Emission& e = emissions.at(i);
        // Checked before the name filter, since a lone twin would otherwise be skipped as just
        // another signal.
        if (e.name == twin && (i == 0 || emissions.at(i - 1).name != name))
            return QString::fromLatin1(twin + " comes only right after " + name);
        if (e.name != name)
            continue;
        // The twin must be the very next emission: another recorded signal in between breaks the
        // rule too.
        if (i + 1 >= emissions.size() || emissions.at(i + 1).name != twin)
            return QString::fromLatin1(name + " is followed by " + twin);
        if (!sameArguments(e.arguments, emissions.at(i + 1).arguments))
            return QString::fromLatin1(twin + " carries the arguments of " + name);
    }
    return {};
}
