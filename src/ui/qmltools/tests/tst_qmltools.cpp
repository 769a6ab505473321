#include <QDir>
#include <QLibraryInfo>
#include <QQmlEngine>
#include <QTest>
#include <QtQuickTest>

#include "cppqmlmodule.h"

namespace {

// Warnings that name a QML file of the shell: a tool that warns when it is
// created fails, even if its test case passes.
QStringList& qmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void recordQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("/qml_ui/")))
        qmlWarnings().append(message);
    previousHandler()(type, context, message);
}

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

class TstQmlTools : public QObject
{
    Q_OBJECT
private slots:
    void qmlTestCases();
};

void TstQmlTools::qmlTestCases()
{
    if (!hasQmlTestModule())
        QSKIP("the QML module QtTest (Debian package qml6-module-qttest) is not installed");
    previousHandler() = qInstallMessageHandler(recordQmlWarnings);
    QuickTestSetup setup;
    QByteArray program("tst_qmltools");
    char* argv[] = {program.data(), nullptr};
    const QByteArray dir = QFINDTESTDATA("qml").toLocal8Bit();
    QVERIFY(!dir.isEmpty());
    const int failures = quick_test_main_with_setup(1, argv, "qmltools", dir.constData(), &setup);
    qInstallMessageHandler(previousHandler());
    QCOMPARE(failures, 0);
    QVERIFY2(qmlWarnings().isEmpty(), qPrintable(qmlWarnings().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstQmlTools)
#include "tst_qmltools.moc"
