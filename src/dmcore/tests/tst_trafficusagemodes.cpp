#include <QtTest>
#include "qt/db/qtappsettingsinsqlmanager.h"
#include "qt/db/sqldatabasemanager.h"
#include "testlogcapture.h"
#include "trafficusagemodessettings.h"

using Mode = TrafficUsageMode::Mode;

namespace {

const QStringList tumPlainKeys = {"TumSettingsFirstValue", "MaxUploadSpeed", "MaxConnections",
                                  "MaxConnectionsPerServer", "MaxDownloads", "MaxURatio"};

// The settings store of one program start over a database file.
class TumStart
{
public:
    explicit TumStart(const QString& path)
    {
        static int n = 0;
        m_db = QSharedPointer<SqlDatabaseManager>::create(path, QStringLiteral("tum%1").arg(++n),
                                                          QSharedPointer<QRecursiveMutex>::create());
        m_db->openDatabase();
        settings = QSharedPointer<QtAppSettingsInSqlManager>::create(m_db);
    }

    // What the file holds for a key, "<none>" without a row.
    QString stored(const QString& name)
    {
        auto [q, ok] = m_db->createQuery(QStringLiteral("SELECT Value FROM Settings WHERE Name=:n"));
        q.bindValue(QStringLiteral(":n"), name);
        if (!ok || !q.exec() || !q.next())
            return QStringLiteral("<none>");
        return q.value(0).toString();
    }

    QStringList plainLimits() const
    {
        QStringList values;
        for (const QString& key : tumPlainKeys)
            values << settings->value(key);
        return values;
    }

    QSharedPointer<QtAppSettingsInSqlManager> settings;

private:
    QSharedPointer<SqlDatabaseManager> m_db;
};

} // namespace

class TstTrafficUsageModes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void freshStoreIsHigh();
    void startUpRepairsLimits();
    void snailDoesNotSurviveARestart();
    void restoreKeyAtStart_data();
    void restoreKeyAtStart();
    void switchToSameOrUnknownModeDoesNothing();
    void perModeValuesReachPlainKeysWhenApplied();
    void remoteFrontOnlyForwards();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("db.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstTrafficUsageModes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TstTrafficUsageModes::freshStoreIsHigh()
{
    TumStart start(dbPath());
    TrafficUsageModesSettings tum(start.settings, false);
    QCOMPARE(tum.currentMode(), TrafficUsageMode::High);
    const QStringList high = {"0", "0", "200", "15", "4", "2"};
    QCOMPARE(start.plainLimits(), high);
    for (int i = 0; i < tumPlainKeys.size(); ++i)
        QCOMPARE(start.stored(tumPlainKeys.at(i)), high.at(i));
    // defaults are registered, not written
    QCOMPARE(start.stored("High_MaxConnections"), QStringLiteral("<none>"));
    QCOMPARE(start.stored("CurrentTrafficUsageMode"), QStringLiteral("<none>"));
    QCOMPARE(tum.value(TrafficUsageMode::Snail, "MaxURatio"), QStringLiteral("2.22507e-308"));
    QCOMPARE(tum.value(TrafficUsageMode::Low, "TumSettingsFirstValue"), QStringLiteral("262144"));
    QCOMPARE(tum.value(TrafficUsageMode::Medium, "MaxUploadSpeed"), QStringLiteral("2097152"));
    QCOMPARE(tum.value(TrafficUsageMode::Snail, "TrafficLimitsCompliantMode"), QStringLiteral("1"));
    QCOMPARE(tum.value(TrafficUsageMode::High, "TrafficLimitsCompliantMode"), QStringLiteral("0"));
    // the plain compliant-mode key does not follow the mode
    QCOMPARE(start.settings->value("TrafficLimitsCompliantMode"), QString());
    QCOMPARE(tum.value(TrafficUsageMode::High, QString()), QString());
}

void TstTrafficUsageModes::startUpRepairsLimits()
{
    {
        TumStart before(dbPath());
        before.settings->setValues({{"Snail_MaxConnectionsPerServer", "50"},
                                    {"Low_MaxConnectionsPerServer", "50"},
                                    {"Medium_MaxConnectionsPerServer", "-3"},
                                    {"High_MaxConnectionsPerServer", "21"},
                                    {"High_TumSettingsFirstValue", "0"},
                                    {"High_MaxUploadSpeed", "100"}});
    }
    TumStart start(dbPath());
    TrafficUsageModesSettings tum(start.settings, false);
    QCOMPARE(start.stored("Snail_MaxConnectionsPerServer"), QStringLiteral("50"));
    QCOMPARE(start.stored("Low_MaxConnectionsPerServer"), QStringLiteral("20"));
    QCOMPARE(start.stored("Medium_MaxConnectionsPerServer"), QStringLiteral("-3")); // the settings application decides
    QCOMPARE(start.stored("High_MaxConnectionsPerServer"), QStringLiteral("20"));
    QCOMPARE(start.stored("High_MaxUploadSpeed"), QStringLiteral("0"));
    QCOMPARE(start.stored("High_TumSettingsFirstValue"), QStringLiteral("0"));
    QCOMPARE(start.plainLimits(), QStringList({"0", "0", "200", "20", "4", "2"}));
}

void TstTrafficUsageModes::snailDoesNotSurviveARestart()
{
    const QStringList medium = {"2097152", "2097152", "50", "8", "3", "1"};
    {
        TestLogCapture log;
        TumStart start(dbPath());
        TrafficUsageModesSettings tum(start.settings, false);
        QSignalSpy changed(&tum, &TrafficUsageModesSettings::currentModeChanged);
        tum.setCurrentMode(TrafficUsageMode::Medium);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tum.currentMode(), TrafficUsageMode::Medium);
        QCOMPARE(start.plainLimits(), medium);
        QCOMPARE(start.settings->value("RestoreCurrentTrafficUsageModeAtStartup"), QString());

        tum.setCurrentMode(TrafficUsageMode::Snail);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(start.stored("CurrentTrafficUsageMode"), QStringLiteral("Snail"));
        QCOMPARE(start.stored("RestoreCurrentTrafficUsageModeAtStartup"), QStringLiteral("Medium"));
        QCOMPARE(start.plainLimits(), QStringList({"100", "100", "1", "1", "1", "2.22507e-308"}));
        QVERIFY(log.text().contains("[TrafficUsageModesSettings]: setting current mode to Snail"));
    }
    TumStart restart(dbPath());
    TrafficUsageModesSettings tum(restart.settings, false);
    QCOMPARE(tum.currentMode(), TrafficUsageMode::Medium);
    QCOMPARE(restart.stored("CurrentTrafficUsageMode"), QStringLiteral("Medium"));
    QCOMPARE(restart.stored("RestoreCurrentTrafficUsageModeAtStartup"), QString());
    QCOMPARE(restart.plainLimits(), medium);
}

void TstTrafficUsageModes::restoreKeyAtStart_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("restore");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("restoreAfter");
    QTest::newRow("back from Snail") << "Snail" << "Low" << TrafficUsageMode::Low << "";
    QTest::newRow("Snail restores High") << "Low" << "Snail" << TrafficUsageMode::High << "";
    QTest::newRow("no such mode: stays") << "Low" << "Turbo" << TrafficUsageMode::Low << "Turbo";
    QTest::newRow("current names no mode") << "Turbo" << "" << TrafficUsageMode::High << "";
}

void TstTrafficUsageModes::restoreKeyAtStart()
{
    QFETCH(QString, current);
    QFETCH(QString, restore);
    QFETCH(Mode, mode);
    QFETCH(QString, restoreAfter);
    {
        TumStart before(dbPath());
        before.settings->setValues({{"CurrentTrafficUsageMode", current},
                                    {"RestoreCurrentTrafficUsageModeAtStartup", restore},
                                    {"Low_MaxDownloads", "9"}});
    }
    TumStart start(dbPath());
    TrafficUsageModesSettings tum(start.settings, false);
    QCOMPARE(tum.currentMode(), mode);
    QCOMPARE(start.settings->value("RestoreCurrentTrafficUsageModeAtStartup"), restoreAfter);
    QCOMPARE(start.settings->value("MaxDownloads"), mode == TrafficUsageMode::Low ? QStringLiteral("9")
                                                                                  : QStringLiteral("4"));
}

void TstTrafficUsageModes::switchToSameOrUnknownModeDoesNothing()
{
    TumStart start(dbPath());
    TrafficUsageModesSettings tum(start.settings, false);
    QSignalSpy stored(start.settings.data(), &QtAppAbstractSettingsManager::valuesChanged);
    QSignalSpy changed(&tum, &TrafficUsageModesSettings::currentModeChanged);
    tum.setCurrentMode(TrafficUsageMode::High);
    tum.setCurrentMode(7);
    tum.setCurrentMode(-1);
    QCOMPARE(stored.size(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(start.stored("CurrentTrafficUsageMode"), QStringLiteral("<none>"));
}

void TstTrafficUsageModes::perModeValuesReachPlainKeysWhenApplied()
{
    TumStart start(dbPath());
    TrafficUsageModesSettings tum(start.settings, false);
    QSignalSpy values(&tum, &TrafficUsageModesSettings::valuesChanged);

    tum.setValue(TrafficUsageMode::High, "MaxConnections", "99");
    QCOMPARE(start.stored("High_MaxConnections"), QStringLiteral("99"));
    QCOMPARE(start.settings->value("MaxConnections"), QStringLiteral("200"));
    QCOMPARE(values.size(), 0);

    // another mode's values: reported, the plain keys stay
    tum.setValues(TrafficUsageMode::Low, {{"MaxDownloads", "6"}});
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0).at(0).value<Mode>(), TrafficUsageMode::Low);
    QCOMPARE(values.at(0).at(1).value<QtStringsPairVector>(), QtStringsPairVector({{"MaxDownloads", "6"}}));
    QCOMPARE(start.stored("Low_MaxDownloads"), QStringLiteral("6"));
    QCOMPARE(start.settings->value("MaxConnections"), QStringLiteral("200"));

    // the current mode's values: its limits are applied again, the earlier one too
    tum.setValues(TrafficUsageMode::High, {{"MaxDownloads", "7"}});
    QCOMPARE(values.size(), 2);
    QCOMPARE(start.plainLimits(), QStringList({"0", "0", "99", "15", "7", "2"}));

    // a reset drops every stored value; the defaults come back into the plain keys
    QSignalSpy changed(&tum, &TrafficUsageModesSettings::currentModeChanged);
    start.settings->resetToDefaults();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(start.plainLimits(), QStringList({"0", "0", "200", "15", "4", "2"}));
    QCOMPARE(start.stored("MaxConnections"), QStringLiteral("200"));
}

void TstTrafficUsageModes::remoteFrontOnlyForwards()
{
    TumStart start(dbPath());
    QSignalSpy stored(start.settings.data(), &QtAppAbstractSettingsManager::valuesChanged);
    TrafficUsageModesSettings front(start.settings, true);
    QCOMPARE(stored.size(), 0);
    QVERIFY(start.settings->defaultValues().isEmpty());
    QSignalSpy changed(&front, &TrafficUsageModesSettings::currentModeChanged);
    // the engine's mirror reports the engine's switch
    start.settings->setValues({{"CurrentTrafficUsageMode", "Low"}, {"Low_MaxDownloads", "2"}});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(front.currentMode(), TrafficUsageMode::Low);
    QCOMPARE(start.settings->value("MaxDownloads"), QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TstTrafficUsageModes)
#include "tst_trafficusagemodes.moc"
