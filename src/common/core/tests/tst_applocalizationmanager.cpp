#include <QtTest>
#include "testlogcapture.h"

#include "applocalizationmanager.h"

// Localization on lrelease-made translation files copied beside a program
// folder of the test's own.
class TstAppLocalizationManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void withoutFilesOnlyEnglish();
    void availableTranslations();
    void translationForLocale_data();
    void translationForLocale();
    void loadInstallsQtAndBothSets();
    void sameLanguageFallbackLogsFoundName();
    void englishUnloadsEverything();
    void secondLoadLeavesNoneOfTheFirst();
    void brokenFileSkipped();
    void layoutDirection();
    void loadFromAnotherThread();

private:
    static QString l10nText(const char* source) { return QCoreApplication::translate("TstL10n", source); }

    QTemporaryDir m_program;
};

void TstAppLocalizationManager::initTestCase()
{
    const QString made = qEnvironmentVariable("VLT_TEST_L10N_DIR");
    QVERIFY2(QFileInfo(made + "/translations/main/vlt_de.qm").isFile(), qPrintable(made));
    const QString out = m_program.filePath("translations");
    for (const QString& sub : {QString(), QStringLiteral("/main"), QStringLiteral("/torrents")}) {
        QVERIFY(QDir().mkpath(out + sub));
        for (const QString& name : QDir(made + "/translations" + sub).entryList({"*.qm"}, QDir::Files))
            QVERIFY(QFile::copy(made + "/translations" + sub + "/" + name, out + sub + "/" + name));
    }
    // Not a translation file at all, though named like one.
    QFile broken(out + "/main/vlt_fr.qm");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a qm file");
}

void TstAppLocalizationManager::cleanup()
{
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hello")); // each test's manager took its translators with it
}

void TstAppLocalizationManager::withoutFilesOnlyEnglish()
{
    QTemporaryDir empty;
    AppLocalizationManager manager{QDir(empty.path())};
    QCOMPARE(manager.availableTranslations(), QStringList{"en_US"});
    QVERIFY(!manager.hasTranslation(QLocale(QLocale::German)));
    QVERIFY(manager.hasTranslation(QLocale(QLocale::English, QLocale::UnitedKingdom)));
}

void TstAppLocalizationManager::availableTranslations()
{
    AppLocalizationManager manager{QDir(m_program.path())};
    // By the languages' English names; vlt_zh.qm names no country and is left out.
    QCOMPARE(manager.availableTranslations(),
             (QStringList{"en_US", "zh_CN", "fr_FR", "de_DE", "he_IL", "pt_PT"}));
    // Kept for the process: a file added later is not seen.
    QFile later(m_program.filePath("translations/main/vlt_it.qm"));
    QVERIFY(later.open(QIODevice::WriteOnly));
    later.close();
    QCOMPARE(manager.availableTranslations().size(), 6);
    QVERIFY(later.remove());
}

void TstAppLocalizationManager::translationForLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << QLocale("de_DE") << "de_DE";
    QTest::newRow("same language") << QLocale("de_AT") << "de_DE";
    QTest::newRow("pt_BR") << QLocale("pt_BR") << "pt_PT";
    QTest::newRow("zh_TW") << QLocale("zh_TW") << "zh_CN";
    QTest::newRow("English") << QLocale("en_GB") << "en_US";
    QTest::newRow("none") << QLocale("ja_JP") << "";
}

void TstAppLocalizationManager::translationForLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    AppLocalizationManager manager{QDir(m_program.path())};
    QCOMPARE(manager.translationForLocale(locale), expected);
    QCOMPARE(manager.hasTranslation(locale), !expected.isEmpty());
}

void TstAppLocalizationManager::loadInstallsQtAndBothSets()
{
    TestLogCapture log;
    AppLocalizationManager manager{QDir(m_program.path())};
    QSignalSpy loaded(&manager, &AppLocalizationManager::translationsLoaded);
    manager.load(QLocale("de_DE"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(manager.locale().name(), QStringLiteral("de_DE"));
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hallo"));
    QCOMPARE(l10nText("Torrent"), QStringLiteral("Torrent-DE"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    const QString text = log.text();
    QVERIFY(text.contains("[AppLocalizationManager]: loading locale: de_DE..."));
    QVERIFY(text.contains("[AppLocalizationManager]: loaded qtbase translation file"));
    QVERIFY(text.contains("[AppLocalizationManager]: loaded app (main) translation file"));
    QVERIFY(text.contains("[AppLocalizationManager]: loaded app (torrents) translation file"));
    QVERIFY(!text.contains("found translation name"));
}

void TstAppLocalizationManager::sameLanguageFallbackLogsFoundName()
{
    TestLogCapture log;
    AppLocalizationManager manager{QDir(m_program.path())};
    manager.load(QLocale("pt_BR"));
    QCOMPARE(manager.locale().name(), QStringLiteral("pt_PT"));
    QCOMPARE(l10nText("Hello"), QStringLiteral("Olá"));
    QVERIFY(log.text().contains("[AppLocalizationManager]: found translation name: pt_PT"));
}

void TstAppLocalizationManager::englishUnloadsEverything()
{
    AppLocalizationManager manager{QDir(m_program.path())};
    manager.load(QLocale("de_DE"));
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hallo"));
    QSignalSpy loaded(&manager, &AppLocalizationManager::translationsLoaded);
    manager.load(QLocale("en_GB"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hello"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QCOMPARE(manager.locale().name(), QStringLiteral("en_US"));
}

void TstAppLocalizationManager::secondLoadLeavesNoneOfTheFirst()
{
    AppLocalizationManager manager{QDir(m_program.path())};
    manager.load(QLocale("de_DE"));
    manager.load(QLocale("pt_PT"));
    QCOMPARE(l10nText("Hello"), QStringLiteral("Olá"));
    QCOMPARE(l10nText("Torrent"), QStringLiteral("Torrent")); // Portuguese has no torrents set
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    manager.load(QLocale("de_DE"));
    manager.load(QLocale("de_DE"));
    QCOMPARE(l10nText("Torrent"), QStringLiteral("Torrent-DE"));
    manager.unload();
    QCOMPARE(l10nText("Torrent"), QStringLiteral("Torrent"));
}

void TstAppLocalizationManager::brokenFileSkipped()
{
    TestLogCapture log;
    AppLocalizationManager manager{QDir(m_program.path())};
    QSignalSpy loaded(&manager, &AppLocalizationManager::translationsLoaded);
    manager.load(QLocale("fr_FR"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(manager.locale().name(), QStringLiteral("fr_FR"));
    QVERIFY(!log.text().contains("loaded app (main)"));
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hello"));
}

void TstAppLocalizationManager::layoutDirection()
{
    AppLocalizationManager manager{QDir(m_program.path())};
    QCOMPARE(AppLocalizationManager::layoutDirection(), Qt::LeftToRight);
    manager.load(QLocale("he_IL"));
    QCOMPARE(AppLocalizationManager::layoutDirection(), Qt::RightToLeft);
    manager.load(QLocale("de_DE"));
    QCOMPARE(AppLocalizationManager::layoutDirection(), Qt::LeftToRight);
}

void TstAppLocalizationManager::loadFromAnotherThread()
{
    AppLocalizationManager manager{QDir(m_program.path())};
    QSignalSpy loaded(&manager, &AppLocalizationManager::translationsLoaded);
    QThread* loader = nullptr;
    connect(&manager, &AppLocalizationManager::translationsLoaded, this,
            [&loader] { loader = QThread::currentThread(); }, Qt::DirectConnection);
    std::unique_ptr<QThread> worker(QThread::create([&manager] { manager.load(QLocale("de_DE")); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(loader, QThread::currentThread());
    QCOMPARE(l10nText("Hello"), QStringLiteral("Hallo"));
}

QTEST_MAIN(TstAppLocalizationManager)
#include "tst_applocalizationmanager.moc"
