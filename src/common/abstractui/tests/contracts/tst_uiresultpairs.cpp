// The shared rule of result signals: a QML signal with a temporary error,
// then its _nonQml twin with the same arguments. A wrapper that drops or
// reorders the twin is named.
#include "abstractuierror.h"
#include "uiresultsignalsrecorder.h"

#include <QTest>

namespace {

// Emits the result pair whole or broken in one chosen way, so that each answer of brokenPairRule
// can be provoked on its own.
class PairEmitter : public QObject
{
    Q_OBJECT
public:
    enum Mode { Both, DropTwin, TwinFirst, OtherArguments };

    void emitFailure(Mode mode, const AbstractError& error)
    {
        auto* uiError = new AbstractUiError(error);
        // In this mode the twin goes out before failed and is not sent again after it.
        if (mode == TwinFirst)
            emit failed_nonQml(7, error, true);
        emit failed(7, uiError, true);
        // The error is gone before the twin is emitted, so a recorder that kept the pointer would
        // read freed memory; the copy has to be made while failed is delivered.
        delete uiError;
        if (mode == Both)
            emit failed_nonQml(7, error, true);
        // Only the id differs, 8 against 7, so name and order are right and the argument
        // comparison alone can find the break.
        if (mode == OtherArguments)
            emit failed_nonQml(8, error, true);
    }

signals:
    void failed(qlonglong id, AbstractUiError* error, bool allowedToReport);
    void failed_nonQml(qlonglong id, AbstractError error, bool allowedToReport);
};

} // namespace

class TestUiResultPairs : public QObject
{
    Q_OBJECT
private slots:
    void theErrorIsCopiedWhileItLives()
    {
        PairEmitter emitter;
        UiResultSignalsRecorder recorder(&emitter);
        emitter.emitFailure(PairEmitter::Both, AbstractError(3, "GenericError", "src,1"));
        QCOMPARE(recorder.emissions.size(), 2);
        QCOMPARE(recorder.emissions.first().arguments.at(1).value<AbstractError>().code, 3);
        QCOMPARE(recorder.brokenPairRule("failed"), QString());
    }

    void brokenPairsAreNamed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("rule");
        QTest::addRow("twin dropped") << int(PairEmitter::DropTwin) << "failed is followed by failed_nonQml";
        // The recorded order is failed_nonQml, failed. The twin at index 0 has nothing before it,
        // so this rule is reported before the missing twin after failed is reached.
        QTest::addRow("twin first") << int(PairEmitter::TwinFirst) << "failed_nonQml comes only right after failed";
        QTest::addRow("other arguments") << int(PairEmitter::OtherArguments)
                                         << "failed_nonQml carries the arguments of failed";
    }
    void brokenPairsAreNamed()
    {
        QFETCH(int, mode);
        QFETCH(QString, rule);
        PairEmitter emitter;
        UiResultSignalsRecorder recorder(&emitter);
        emitter.emitFailure(PairEmitter::Mode(mode), AbstractError(3, "GenericError", "src,1"));
        QCOMPARE(recorder.brokenPairRule("failed"), rule);
    }
};

QTEST_MAIN(TestUiResultPairs)
#include "tst_uiresultpairs.moc"
