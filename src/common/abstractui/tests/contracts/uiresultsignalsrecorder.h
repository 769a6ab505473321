#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>
#include <QVariantList>

// Every signal an object emits, with its arguments copied at emission: an
// AbstractUiError* argument, which lives only while its signal is delivered,
// is recorded as the AbstractError it shows (an empty one for null).
class UiResultSignalsRecorder : public QObject
{
public:
    struct Emission
    {
        QByteArray name;
        QVariantList arguments;
        // The emitting thread was the recorder's.
        bool inRecorderThread = true;
    };

    // With `interface`, only the signals it declares: an implementation's own
    // (a remote one's requests) are no results.
    explicit UiResultSignalsRecorder(QObject* watched, const QMetaObject* interface = nullptr);

    QList<Emission> emissions;

    QList<Emission> named(const QByteArray& name) const;
    int count(const QByteArray& name) const { return int(named(name).size()); }
    // Until `count` signals of that name have come, at most ten seconds.
    bool waitFor(const QByteArray& name, int count = 1) const
    {
        return QTest::qWaitFor([&] { return this->count(name) >= count; }, 10000);
    }
    void clear() { emissions.clear(); }

    // The first broken rule of the result pairs, or an empty text: every
    // emission of `name` is followed at once by `name`_nonQml with equal
    // arguments, and no twin comes alone.
    QString brokenPairRule(const QByteArray& name) const;

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    QObject* m_watched;
    QList<int> m_signalIndices;
};
