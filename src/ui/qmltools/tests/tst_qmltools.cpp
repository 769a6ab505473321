#include <QDir>
#include <QLibraryInfo>
#include <QQmlEngine>
#include <QQmlError>
#include <QTest>
#include <QtQuickTest>

#include <cstdio>

#include "cppqmlmodule.h"

namespace {

// The real module under every test file's engine; the engine's warnings that
// name a shell file are kept, so that a tool that warns when it is created
// fails the run even when its test case passes.
class QuickTestSetup : public QObject
{
    Q_OBJECT
public:
    QStringList shellWarnings;

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        if (!m_module) {
            m_module = std::make_unique<CppQmlModule>();
            m_module->initialize(true);
        }
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings) {
                if (w.url().path().contains(QLatin1String("/qml_ui/")))
                    shellWarnings.append(w.toString());
            }
        });
    }
    void cleanupTestCase() { m_module.reset(); }

private:
    std::unique_ptr<CppQmlModule> m_module;
};

} // namespace

class TstQmlTools : public QObject
{
    Q_OBJECT
private slots:
    void qmlTestCases();
};

void TstQmlTools::qmlTestCases()
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/QtTest/qmldir")))
        QSKIP("the QML module QtTest (Debian package qml6-module-qttest) is not installed");
    QuickTestSetup setup;
    QByteArray program("tst_qmltools");
    char* argv[] = {program.data(), nullptr};
    const QByteArray dir = QFINDTESTDATA("qml").toLocal8Bit();
    QVERIFY(!dir.isEmpty());
    const int failures = quick_test_main_with_setup(1, argv, "qmltools", dir.constData(), &setup);
    // The QML run replaced the test log: say what failed on stderr too.
    for (const QString& w : std::as_const(setup.shellWarnings))
        fprintf(stderr, "shell file warned: %s\n", qPrintable(w));
    QCOMPARE(failures, 0);
    QVERIFY2(setup.shellWarnings.isEmpty(), qPrintable(setup.shellWarnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstQmlTools)
#include "tst_qmltools.moc"
