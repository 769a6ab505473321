#include <QDir>
#include <QLibraryInfo>
#include <QQmlEngine>
#include <QTest>
#include <QtQuickTest>

#include "cppqmlmodule.h"

namespace {

// Gives the QML test cases the real module, initialised.
class QuickTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine*)
    {
        if (!m_module) {
            m_module = std::make_unique<CppQmlModule>();
            m_module->initialize(true);
        }
    }
    void cleanupTestCase() { m_module.reset(); }

private:
    std::unique_ptr<CppQmlModule> m_module;
};

bool hasQmlTestModule()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/QtTest/qmldir"));
}

} // namespace

// The QML side of the singletons, as QtQuickTest cases.
class TstCppQmlQuickTests : public QObject
{
    Q_OBJECT
private slots:
    void qmlTestCases();
};

void TstCppQmlQuickTests::qmlTestCases()
{
    if (!hasQmlTestModule())
        QSKIP("the QML module QtTest (Debian package qml6-module-qttest) is not installed");
    QuickTestSetup setup;
    QByteArray program("tst_cppqmlquicktests");
    char* argv[] = {program.data(), nullptr};
    const QByteArray dir = QFINDTESTDATA("qml").toLocal8Bit();
    QVERIFY(!dir.isEmpty());
    QCOMPARE(quick_test_main_with_setup(1, argv, "cppqml", dir.constData(), &setup), 0);
}

QTEST_MAIN(TstCppQmlQuickTests)
#include "tst_cppqmlquicktests.moc"
