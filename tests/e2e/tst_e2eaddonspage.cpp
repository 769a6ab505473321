#include <QStandardPaths>
#include <QtTest>

#include "e2eaccessibility.h"
#include "e2ehand.h"
#include "e2edesktop.h"
#include "e2euser.h"

#include <memory>

namespace {

constexpr int AddonsStartMs = 120000;
constexpr int AddonsUiMs = 20000;

const QString AddonUuid = QStringLiteral("5b1e2c7a-9d40-4f3e-8a61-c2d7f0e4b913");
const QString AddonName = QStringLiteral("E2E Grabber");

bool writeAddonFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The add-ons page of a user's vlt, reached from the main menu as a mouse and
// a screen reader reach it: an add-on installed earlier is listed with its
// version, and removing it from its menu deletes its folder.
class TestE2eAddonsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void installedAddonIsListedAndRemoved();

private:
    QStringList names() const { return m_a11y->namesOf(m_vlt->processId()); }

    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    std::unique_ptr<E2eAccessibility> m_a11y;
    std::unique_ptr<E2eHand> m_hand;
    QString m_artifacts;
    QString m_addonFolder;
};

void TestE2eAddonsPage::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (scripts/setup.sh installs it)");
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // An add-on folder as an earlier installation left it.
    m_addonFolder = m_user->dataDir() + QStringLiteral("/plugins/") + AddonUuid;
    const QByteArray manifest = QJsonDocument(QJsonObject{{"uuid", AddonUuid},
                                                          {"name", AddonName},
                                                          {"version", "2.4"},
                                                          {"description", "Takes videos from test pages."},
                                                          {"mediaParser", true},
                                                          {"scripts", QJsonArray{"parser.js"}}})
                                    .toJson();
    QVERIFY(writeAddonFile(m_addonFolder + QStringLiteral("/manifest.json"), manifest));
    QVERIFY(writeAddonFile(m_addonFolder + QStringLiteral("/parser.js"),
                           "var msParser = {isSupportedSource: function (url) { return false; }};\n"));
    QVERIFY(m_user->storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_vlt = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(1, AddonsStartMs), qPrintable(m_user->logTail()));
    m_a11y = std::make_unique<E2eAccessibility>(m_desktop->busAddress());
    m_hand = std::make_unique<E2eHand>(*m_desktop, *m_a11y, [this] { return m_vlt ? m_vlt->processId() : 0; },
                                       m_artifacts, AddonsUiMs);
    QVERIFY2(m_a11y->isConnected(), "the session bus starts the accessibility bus");
}

void TestE2eAddonsPage::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eAddonsPage::installedAddonIsListedAndRemoved()
{
    // A busy machine may drop a click into a menu still opening: the user clicks again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!names().contains(QStringLiteral("Add-ons...")))
            QVERIFY2(m_hand->press(QStringLiteral("Main menu"), QStringLiteral("push button")),
                     qPrintable(names().join(" | ")));
        QVERIFY2(m_hand->clickOn(QStringLiteral("Add-ons..."), QStringLiteral("menu item")),
                 qPrintable(names().join(" | ")));
        opened = QTest::qWaitFor([&] { return names().contains(AddonName); }, AddonsUiMs / 2);
    }
    if (!opened)
        m_hand->shot(QStringLiteral("addons-not-opened"));
    QVERIFY2(opened, qPrintable(names().join(QLatin1String(" | ")) + "\n" + m_user->logTail()));
    QVERIFY2(names().contains(QStringLiteral("2.4")), qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-listed")).isEmpty());

    QVERIFY2(m_hand->clickOn(AddonName + QStringLiteral(" menu"), QString()), qPrintable(names().join(" | ")));
    QVERIFY2(m_hand->clickOn(QStringLiteral("Remove"), QStringLiteral("menu item")), qPrintable(names().join(" | ")));
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(QStringLiteral("OK to remove?")); }, AddonsUiMs),
             qPrintable(names().join(" | ")));
    QVERIFY(!m_hand->shot(QStringLiteral("addons-remove-question")).isEmpty());
    // Return takes the dialog's OK, as the keyboard's user answers it.
    QProcess key;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_desktop->display());
    key.setProcessEnvironment(env);
    key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(key.waitForFinished(10000) && key.exitCode() == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_addonFolder), AddonsUiMs);
    QTRY_VERIFY_WITH_TIMEOUT(!names().contains(AddonName), AddonsUiMs);
    QVERIFY(!m_hand->shot(QStringLiteral("addons-page-empty")).isEmpty());
}

QTEST_MAIN(TestE2eAddonsPage)
#include "tst_e2eaddonspage.moc"
