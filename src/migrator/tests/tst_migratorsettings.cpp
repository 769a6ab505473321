/*
 * Checks the settings of the previous version in two steps: first the fixed tables of names and
 * defaults, then live models read from small SQLite files. The tests with stored rows go through
 * model(), which writes the rows with a fixture, lets it go, and opens the same file again through
 * a provider. That provider lives in m_provider because the model holds only a raw pointer to it,
 * so a test's model has to be gone before cleanup() resets the provider. The local models meet
 * this by ending with their test function.
 */
#include <QtTest>

#include "settingsmgr.h"
#include "settingsprovider.h"
#include "singlethreadeddbprovider.h"
#include "vlt5fixture.h"

using SettingRows = QList<QPair<QString, QVariant>>;

// The previous version's settings: names, defaults and the snapshot over a
// real settings table.
class TstMigratorSettings : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // One object and one temporary folder serve all the tests, so this counter gives each model a
    // file of its own (s1.sqlite, s2.sqlite and so on) and no rows leak from one case into the
    // next.
    int m_files = 0;

    // A settings model over a database holding the given rows (none: no table).
    std::unique_ptr<SettingsMgr> model(const QList<QPair<QString, QVariant>>& rows, bool withTable = true)
    {
        const QString path = m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_files));
        {
            // The inner scope ends the fixture before the provider below opens the same file.
            Vlt5Fixture db(path);
            // The table is created even when rows is empty; only withTable = false skips this
            // step.
            if (withTable)
                db.exec(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"));
            for (const auto& [key, value] : rows)
                db.setSetting(key, value);
        }
        // The connection name is the same each time, so the former provider must already be gone,
        // which cleanup() sees to. The assignment alone would destroy it only after the new one
        // was built.
        m_provider = std::make_unique<SingleThreadedDBProvider>(path, QStringLiteral("conn-settings"));
        return std::make_unique<SettingsMgr>(QSharedPointer<SettingsProvider>::create(m_provider.get()));
    }
    std::unique_ptr<SingleThreadedDBProvider> m_provider;

private slots:
    // Qt Test calls this after each test function and, for data-driven ones, after each row.
    void cleanup() { m_provider.reset(); }

    void namesAndNumbers()
    {
        QCOMPARE(Settings::name(0), QByteArray("IsFirstLaunch"));
        QCOMPARE(Settings::name(216), QByteArray("LegacyFfExtensionChecked"));
        QCOMPARE(Settings::name(26), QByteArray("MonitorIEMenuDLEmbeddedVideo"));
        // The two ends differ: -1 is a real entry with the name "Unknown", while 217, one past the
        // last number, gives an empty name.
        QCOMPARE(Settings::name(-1), QByteArray("Unknown"));
        QVERIFY(Settings::name(217).isEmpty());
        QCOMPARE(Settings::fromName("AutoStart"), Settings::AutoStart);
        // The enum's scope prefix is accepted, but the match is case-sensitive, as the next check
        // shows.
        QCOMPARE(Settings::fromName("Settings::AutoStart"), Settings::AutoStart);
        QCOMPARE(Settings::fromName("autostart"), Settings::Unknown);
        QCOMPARE(Settings::fromName("Unknown"), Settings::Unknown);
        // The length 11 counts the nine letters, the zero byte and the x. A lookup that stopped at
        // the zero byte would wrongly find AutoStart here.
        QCOMPARE(Settings::fromName(QByteArray("AutoStart\0x", 11)), Settings::Unknown);
        QCOMPARE(Settings::fromName(QByteArray(100000, 'A')), Settings::Unknown);
    }

    void defaults()
    {
        const auto values = SettingsMgr::defaults();
        // Numbers 0 to 216 make 217 settings; without the ten real ones listed below, which have
        // no default, 207 remain.
        QCOMPARE(values.size(), 207);
        for (auto s : {Settings::DefaultDownloadFolder, Settings::CatchDownloadsSilently, Settings::DownloadCreateExtension,
                       Settings::FirefoxProxyType, Settings::FirefoxProxyAddr, Settings::DataFolder,
                       Settings::CurrentTrafficUsageMode, Settings::TrafficUsageMode, Settings::TabrelayPath,
                       Settings::UpdateServerProvidedInfo, Settings::Unknown})
            QVERIFY2(!values.contains(s), Settings::name(s).constData());
        // These are the largest unsigned 32-bit and 64-bit values. A default kept in a signed type
        // of the same width would print as -1, the text that the signed setting after them does
        // expect.
        QCOMPARE(values.value(Settings::HistoryDownloadsKeepDaysValue).toString(), QStringLiteral("4294967295"));
        QCOMPARE(values.value(Settings::ConnectionDownloadBandwidth).toString(), QStringLiteral("18446744073709551615"));
        QCOMPARE(values.value(Settings::TUMHighUploadRestrictionAbsolute).toString(), QStringLiteral("-1"));
        QCOMPARE(values.value(Settings::LowDiskSpacePercentage).toString(), QStringLiteral("1"));
        // Types are checked apart from texts, since toString() gives the same result for a bool
        // and for the string "true".
        QCOMPARE(values.value(Settings::AutoStart).typeId(), QMetaType::Bool);
        QCOMPARE(values.value(Settings::PreallocateFilesLargerValue).typeId(), QMetaType::LongLong);
        QCOMPARE(values.value(Settings::ConnectionTimeout).typeId(), QMetaType::UInt);
        QCOMPARE(values.value(Settings::MonitorSkipServersValue).toString(),
                 QStringLiteral("files1.invalid files2.invalid files3.invalid files4.invalid files5.invalid"));
        const QString extensions = values.value(Settings::VirusCheckFileExtensions).toString();
        QCOMPARE(extensions.split(QLatin1Char(' ')).size(), 11);
        QVERIFY(extensions.split(QLatin1Char(' ')).contains(QStringLiteral("t?z")));
        QCOMPARE(values.value(Settings::MainWindowLastTimeShown).toString(), QString());
        QCOMPARE(values.value(Settings::ViewState).typeId(), QMetaType::QString);
    }

    void snapshot_data()
    {
        // The flag column holds what QVariant::toBool() makes of the value: a string is false when
        // it is empty, "0" or "false", and true otherwise, so "-1" gives true.
        QTest::addColumn<SettingRows>("rows");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("flag");
        using Rows = SettingRows;
        QTest::newRow("default flag") << Rows{} << QByteArray("AutoStart") << "true" << true;
        QTest::newRow("stored 0 stays text") << Rows{{"AutoStart", "0"}} << QByteArray("AutoStart") << "0" << false;
        QTest::newRow("stored empty replaces default") << Rows{{"AutoStart", ""}} << QByteArray("AutoStart") << "" << false;
        QTest::newRow("no default") << Rows{} << QByteArray("DefaultDownloadFolder") << "" << false;
        QTest::newRow("default -1") << Rows{} << QByteArray("BittorrentMaxHalfConnections") << "-1" << true;
        QTest::newRow("unsigned 64") << Rows{} << QByteArray("ConnectionUploadBandwidth") << "18446744073709551615" << true;
        // An empty text with a true flag shows that the password is stored and only textByName()
        // hides it.
        QTest::newRow("proxy password hidden")
            << Rows{{"HttpProxyPassword", "secret"}} << QByteArray("HttpProxyPassword") << "" << true;
        // Names that match no setting share the Unknown entry, so the last such row wins. The next
        // case does the same with "autostart", which gets "v" and not "u".
        QTest::newRow("two unknown keys: the later")
            << Rows{{"NoSuchOne", "first"}, {"NoSuchTwo", "second"}} << QByteArray("Unknown") << "second" << true;
        QTest::newRow("lower case is no name")
            << Rows{{"NoSuch", "u"}, {"autostart", "v"}} << QByteArray("autostart") << "v" << true;
        QTest::newRow("unknown without rows") << Rows{} << QByteArray("Whatever") << "" << false;
        QTest::newRow("NULL value") << Rows{{"Locale", QVariant()}} << QByteArray("Locale") << "" << false;
        QTest::newRow("10 MB value") << Rows{{"ViewState", QString(10 * 1024 * 1024, QLatin1Char('x'))}}
                                     << QByteArray("AppUuid") << "" << false;
    }
    void snapshot()
    {
        // QFETCH is a macro and would split the full type at the comma inside QPair, hence the
        // alias.
        QFETCH(SettingRows, rows);
        QFETCH(QByteArray, name);
        QFETCH(QString, text);
        QFETCH(bool, flag);
        auto settings = model(rows);
        QCOMPARE(settings->textByName(name), text);
        QCOMPARE(settings->value(Settings::fromName(name)).toBool(), flag);
    }

    void storedPasswordReachesTheImport()
    {
        auto settings = model({{"HttpsProxyPassword", "secret"}, {"FtpProxyPassword", "other"}});
        // value() hands out the stored password, while textByName() returns an empty text for one.
        QCOMPARE(settings->value(Settings::HttpsProxyPassword).toString(), QStringLiteral("secret"));
        QCOMPARE(settings->textByName("FtpProxyPassword"), QString());
        QCOMPARE(settings->value(Settings::DefaultDownloadFolder).isValid(), false);
        QCOMPARE(settings->value(Settings::Unknown).isValid(), false);
    }

    void missingTableIsCreated()
    {
        auto settings = model({}, false);
        QCOMPARE(settings->textByName("AutoStart"), QStringLiteral("true"));
        // The model is still alive here, so m_provider looks at the table that reading the
        // settings created.
        QVERIFY(m_provider->tableColumns(QStringLiteral("settings")).count(QStringLiteral("value")));
    }
};

QTEST_GUILESS_MAIN(TstMigratorSettings)
#include "tst_migratorsettings.moc"
