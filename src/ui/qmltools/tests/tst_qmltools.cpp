#include <QDir>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QStandardItemModel>
#include <QTest>
#include <QtQuickTest>

#include <cstdio>

#include "cppqmlmodule.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "settings/cppqmlsettings.h"
#include "testrequiredtools.h"

namespace {

// Rows with the list model's role names ("id" cannot be a ListModel role).
class DownloadRows : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, CheckedRole, PriorityRole };
    using QStandardItemModel::QStandardItemModel;
    QHash<int, QByteArray> roleNames() const override
    {
        return {{IdRole, "id"}, {CheckedRole, "checked"}, {PriorityRole, "priority"}};
    }
    Q_INVOKABLE void fill(int count)
    {
        clear();
        for (int k = 0; k < count; ++k) {
            auto* item = new QStandardItem;
            item->setData(100 + k, IdRole);
            item->setData(k % 3 == 0, CheckedRole);
            item->setData(k % 2 ? 10 : 20, PriorityRole);
            appendRow(item);
        }
    }
};

// The real module under every test file's engine; the engine's warnings that
// name a shell file are kept, so that a tool that warns when it is created
// fails the run even when its test case passes.
// Every component of the list and the tools, as vlt's resources hold them;
// singletons are left to their module.
QStringList ownShellFiles()
{
    QStringList files;
    for (const QString& folder : {QStringLiteral(":/qml_ui/desktop/DownloadsList"), QStringLiteral(":/qml_ui/desktop/Tools")}) {
        QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && !file.readAll().contains("pragma Singleton"))
                files.append(QStringLiteral("qrc") + path);
        }
    }
    files.sort();
    return files;
}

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
        // Screenshots of the test cases go where the build keeps its artifacts.
        const QString artifacts = qEnvironmentVariable("VLT_UI_ARTIFACTS_DIR");
        if (!artifacts.isEmpty())
            QDir().mkpath(artifacts);
        engine->rootContext()->setContextProperty(QStringLiteral("artifactsDir"), artifacts);
        engine->rootContext()->setContextProperty(QStringLiteral("downloadRows"), &m_rows);
        engine->rootContext()->setContextProperty(QStringLiteral("ownShellFiles"), ownShellFiles());
        engine->rootContext()->setContextProperty(QStringLiteral("appSettingsStore"), m_settings.app());
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings) {
                if (w.url().path().contains(QLatin1String("/qml_ui/")))
                    shellWarnings.append(w.toString());
            }
        });
    }
    void cleanupTestCase() { m_module.reset(); }

private:
    // The application settings facade over an in-memory store.
    struct Settings
    {
        QSharedPointer<QtAppSettingsInMemoryManager> store = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        std::unique_ptr<CppQmlSettings> facade;
        Settings()
        {
            CppQmlSettings::Sources s;
            s.settings = store;
            facade = std::make_unique<CppQmlSettings>(s);
        }
        QObject* app() const { return facade->app(); }
    };

    std::unique_ptr<CppQmlModule> m_module;
    Settings m_settings;
    DownloadRows m_rows;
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
    TEST_REQUIRE(testMissing(!QFile::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/QtTest/qmldir")),
                             "the QML module QtTest (Debian package qml6-module-qttest) is not installed"));
    QuickTestSetup setup;
    QByteArray program("tst_qmltools");
    char* argv[] = {program.data(), nullptr};
    // Named by the build: source file names are relative to the repository.
    const QByteArray dir = qgetenv("VLT_QML_TESTS_DIR");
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
