/*
 * Checks two classes that keep their state as text in the application settings: the default
 * download options and an on/off switch bound to one setting. The option tests write a typed
 * value, look at the text stored for it and read it back, then feed in texts that do not parse.
 * The switch tests cover which texts count as on and which changes of the settings make it signal.
 * Every test works on fresh settings held in memory, so nothing carries over from one to the next.
 */
#include "defaultdownloadoptionsmanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qtappsettingisswitchedonobject.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Opt = AbstractDownloadOption;
}

class TestSettingsBackedOptions : public QObject
{
    Q_OBJECT
private slots:
    void optionDefaultsRoundTrip_data()
    {
        // The enum travels through the table as an int, which needs no type registration, and is
        // cast back in the test.
        QTest::addColumn<int>("option");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("video height") << int(Opt::PreferredVideoHeight) << QVariant(720) << "720" << QVariant(720);
        QTest::newRow("subtitles on") << int(Opt::DownloadSubtitles) << QVariant(true) << "1" << QVariant(true);
        QTest::newRow("date off") << int(Opt::AddDateToFileName) << QVariant(false) << "0" << QVariant(false);
        QTest::newRow("languages") << int(Opt::PreferredSubtitlesLanguagesCodes) << QVariant(QStringList{"en", "de"})
                                   << "en,de" << QVariant(QStringList{"en", "de"});
        // An empty list is stored as empty text, which cannot be told from no default, so it reads
        // back as an invalid value and not as an empty list.
        QTest::newRow("empty languages: no default") << int(Opt::PreferredSubtitlesLanguagesCodes)
                                                     << QVariant(QStringList{}) << "" << QVariant();
        // Empty parts in the middle must survive both joining and splitting, or the list would
        // come back shorter.
        QTest::newRow("empty parts kept") << int(Opt::PreferredSubtitlesLanguagesCodes)
                                          << QVariant(QStringList{"en", "", "fr"}) << "en,,fr"
                                          << QVariant(QStringList{"en", "", "fr"});
        QTest::newRow("format") << int(Opt::PreferredFileFormat) << QVariant("mp4") << "mp4" << QVariant("mp4");
        QTest::newRow("language") << int(Opt::PreferredLanguageCode) << QVariant("ja") << "ja" << QVariant("ja");
        QTest::newRow("file type") << int(Opt::PreferredFileType) << QVariant(2) << "2" << QVariant(2);
        // Nothing is kept for this option, so even the text that was there before the write has to
        // be gone.
        QTest::newRow("the title is never kept") << int(Opt::PreferredTitle) << QVariant("My title") << ""
                                                 << QVariant();
        QTest::newRow("null removes the default") << int(Opt::PreferredVideoHeight) << QVariant() << "" << QVariant();
    }
    void optionDefaultsRoundTrip()
    {
        QFETCH(int, option);
        QFETCH(QVariant, value);
        const auto o = Opt::Option(option);
        auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        DefaultDownloadOptionsManager options(settings);
        // Text from an earlier write. Without it, the rows that expect empty text would pass even
        // if setValue did nothing.
        settings->setValue(DefaultDownloadOptionsManager::settingName(o), "stale");
        options.setValue(o, value);
        QTEST(settings->value(DefaultDownloadOptionsManager::settingName(o)), "stored");
        QTEST(options.value(o), "readBack");
    }

    void namesAndBadTexts()
    {
        QCOMPARE(DefaultDownloadOptionsManager::settingName(Opt::PreferredVideoHeight),
                 QString("DownloadOption_PreferredVideoHeight"));
        // A value with no enumerator of its own has no name to append, so only the prefix is left.
        QCOMPARE(DefaultDownloadOptionsManager::settingName(Opt::Option(0x3)), QString("DownloadOption_"));
        auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        DefaultDownloadOptionsManager options(settings);
        QVERIFY(!options.value(Opt::PreferredVideoHeight).isValid()); // never written
        settings->setValue("DownloadOption_PreferredVideoHeight", "tall");
        // Text that is no number reads as 0, still a valid value, unlike the setting never written
        // above, which reads as invalid.
        QCOMPARE(options.value(Opt::PreferredVideoHeight), QVariant(0));
        settings->setValue("DownloadOption_DownloadSubtitles", "yes");
        // The text is judged as a number, not as a word: "yes" gives 0 and so false, while "2" is
        // non-zero and so true.
        QCOMPARE(options.value(Opt::DownloadSubtitles), QVariant(false));
        settings->setValue("DownloadOption_DownloadSubtitles", "2");
        QCOMPARE(options.value(Opt::DownloadSubtitles), QVariant(true));
        QVariant viaMeta;
        // Calls the method by name through the meta-object system, which works only while it stays
        // invocable with this argument type.
        QVERIFY(QMetaObject::invokeMethod(&options, "value", Q_RETURN_ARG(QVariant, viaMeta),
                                          Q_ARG(AbstractDownloadOption::Option, Opt::DownloadSubtitles)));
        QCOMPARE(viaMeta, QVariant(true));
    }

    void settingSwitch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        // A null string stands for a setting that is not there: the test skips the write for it.
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("not a number") << "on" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        // Non-zero is what counts, not greater than zero.
        QTest::newRow("-1") << "-1" << true;
    }
    void settingSwitch()
    {
        QFETCH(QString, text);
        auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        QtAppSettingIsSwitchedOnObject sw(settings, "DisablePostFinishedTasks");
        if (!text.isNull())
            settings->setValue("DisablePostFinishedTasks", text);
        QTEST(sw.isSwitchedOn(), "on");
        // The property must agree with the getter, since bindings read the property.
        QTEST(sw.property("switchedOn").toBool(), "on");
    }

    void switchSignals()
    {
        auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        QtAppSettingIsSwitchedOnObject sw(settings, "DisablePostFinishedTasks");
        QSignalSpy changed(&sw, &QtToggleSwitchObject::switchedOnChanged);
        // Emitted by hand, so nothing is stored. The name occurs twice in the batch, yet the
        // switch must signal once per batch, not once per entry.
        emit settings->valuesChanged({{"DisablePostFinishedTasks", "1"}, {"Other", "2"}, {"DisablePostFinishedTasks", "1"}},
                                     "batch");
        QCOMPARE(changed.size(), 1);
        // Neither name concerns the switch: names are compared with case, so the one starting with
        // a small d is a different setting.
        settings->setValues({{"Other", "3"}, {"disablePostFinishedTasks", "0"}});
        QCOMPARE(changed.size(), 1);
        // Replacing all values signals although the switch was off before and is off after. The
        // signal means that the state may have changed, so listeners should read it again.
        settings->setAllValues({}, "import");
        QCOMPARE(changed.size(), 2);
        QVERIFY(!sw.isSwitchedOn());
        settings->setValue("DisablePostFinishedTasks", "1");
        QCOMPARE(changed.size(), 3);
        // A reset is announced as well, and it takes away the "1" written just before, which turns
        // the switch off.
        settings->resetToDefaults("user");
        QCOMPARE(changed.size(), 4);
        QVERIFY(!sw.isSwitchedOn());
    }
};

QTEST_GUILESS_MAIN(TestSettingsBackedOptions)
#include "tst_settingsbackedoptions.moc"
