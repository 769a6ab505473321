/*
 * Checks how dates and times are written for a locale, how a chosen language is stored, and how a
 * change of writing direction is reported. The date tests replace both the clock and the system
 * locale, so their results do not depend on the day or the machine. The first test is the
 * exception: it takes the locale from the environment. The last test installs a translator by hand
 * and emits the manager's signal itself to play a finished language load.
 */
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "applocalizationmanager.h"
#include "appsettings.h"
#include "cppqmllocalizations.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

namespace {
// A translation that writes right to left, loaded without .qm files.
class RightToLeftTranslator : public QTranslator
{
public:
    // A QTranslator with nothing loaded reports itself empty, and
    // QCoreApplication::installTranslator returns false for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Qt finds the layout direction by translating this key in this context; the answer "RTL"
        // turns the application right to left.
        if (qstrcmp(context, "QGuiApplication") == 0 && qstrcmp(sourceText, "QT_LAYOUT_DIRECTION") == 0)
            return QStringLiteral("RTL");
        // A null string means no translation, so other texts are still looked up elsewhere or stay
        // as they are.
        return {};
    }
};

// The fixed current time for most tests: "today" is 15 June 2026 and "yesterday" is 14 June.
const QDateTime kNow(QDate(2026, 6, 15), QTime(14, 5, 0));
} // namespace

class TstCppQmlLocalizations : public QObject
{
    Q_OBJECT
private slots:
    void followsTheSystemRegionalFormat();
    void compactTexts_data();
    void compactTexts();
    void plainTextsAndInvalidDates();
    void januaryFirstShowsDecemberWithYear();
    void maxStringIsTheLongestText();
    void loadWritesBothSettingsManagers();
    void rightToLeftTranslationNeedsRestart();
};

void TstCppQmlLocalizations::followsTheSystemRegionalFormat()
{
    // The test runs with LC_ALL=en_US.UTF-8, read before the application existed.
    CppQmlLocalizations loc(nullptr, nullptr, nullptr);
    loc.setClock([] { return kNow; });
    // The date lies in the clock's year, so the year is left out.
    QCOMPARE(loc.dateToString_v2(QDateTime(QDate(2026, 3, 9), QTime(1, 0)), false), QString("Mar 9"));
}

void TstCppQmlLocalizations::compactTexts_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("forceTime");
    QTest::addColumn<bool>("forceYear");
    QTest::addColumn<QString>("text");
    const QDateTime yesterday(QDate(2026, 6, 14), QTime(9, 7));
    const QDateTime today(QDate(2026, 6, 15), QTime(8, 0));
    const QDateTime march(QDate(2026, 3, 9), QTime(17, 30));
    const QDateTime lastYear(QDate(2025, 11, 20), QTime(6, 0));
    // The day words bring the time along even though forceTime is false; a plain date shows it
    // only when forced.
    QTest::newRow("month first, yesterday") << "en_US" << yesterday << false << false << "Yesterday 9:07 AM";
    QTest::newRow("month first, today") << "en_US" << today << false << false << "Today 8:00 AM";
    QTest::newRow("month first, this year") << "en_US" << march << false << false << "Mar 9";
    QTest::newRow("month first, this year, time") << "en_US" << march << true << false << "Mar 9 5:30 PM";
    // The comma goes with the year: "Mar 9 5:30 PM" has none, while "Mar 9 2026, 5:30 PM" does. A
    // date from another year, as in the 2025 rows, gets its year without being forced.
    QTest::newRow("month first, forced year and time") << "en_US" << march << true << true << "Mar 9 2026, 5:30 PM";
    QTest::newRow("month first, other year") << "en_US" << lastYear << false << false << "Nov 20 2025";
    QTest::newRow("day first, this year") << "en_GB" << march << false << false << "9 Mar";
    QTest::newRow("day first, yesterday") << "en_GB" << yesterday << false << false << "Yesterday 09:07";
    QTest::newRow("day first, other year, time") << "en_GB" << lastYear << true << false << "20 Nov 2025, 06:00";
    // French abbreviates with a dot, which goes.
    QTest::newRow("dot removed") << "fr_FR" << QDateTime(QDate(2026, 2, 9), QTime(1, 0)) << false << false
                                 << QString::fromUtf8("9 févr");
}

void TstCppQmlLocalizations::compactTexts()
{
    QFETCH(QString, localeName);
    QFETCH(QDateTime, moment);
    QFETCH(bool, forceTime);
    QFETCH(bool, forceYear);
    CppQmlLocalizations loc(nullptr, nullptr, nullptr);
    loc.setClock([] { return kNow; });
    loc.setSystemLocale(QLocale(localeName));
    QString actual = loc.dateTimeToString_v2(moment, forceTime, forceYear);
    // Newer locale data writes a narrow space before AM/PM.
    actual.replace(QChar(0x202F), QLatin1Char(' '));
    QTEST(actual, "text");
}

void TstCppQmlLocalizations::plainTextsAndInvalidDates()
{
    CppQmlLocalizations loc(nullptr, nullptr, nullptr);
    loc.setClock([] { return kNow; });
    const QLocale gb("en_GB");
    loc.setSystemLocale(gb);
    const QDateTime today(kNow.date(), QTime(7, 45));
    const QDateTime earlier(QDate(2026, 2, 1), QTime(7, 45));
    // A moment on the clock's day gives its time, an earlier one its date. The expected texts are
    // made by QLocale, so they follow whatever locale data is installed.
    QCOMPARE(loc.dateOrTimeToString(today, false), gb.toString(today.time(), QLocale::ShortFormat));
    QCOMPARE(loc.dateOrTimeToString(earlier, false), gb.toString(earlier.date(), QLocale::ShortFormat));
    QCOMPARE(loc.dateTimeToString(earlier, true), gb.toString(earlier, QLocale::LongFormat));
    QCOMPARE(loc.emptyString(), QString());
    QCOMPARE(loc.tr("No translation for this"), QString("No translation for this"));
    QCOMPARE(loc.translationLanguageString("de_AT"), QString("German"));
    QCOMPARE(loc.translationCountryString("de_AT"), QString("Austria"));

    // A default-constructed QDateTime is invalid. Each formatter must give an empty text for it,
    // even when time and year are forced.
    const QDateTime invalid;
    QVERIFY(loc.dateTimeToString(invalid, false).isEmpty());
    QVERIFY(loc.dateToString(invalid, true).isEmpty());
    QVERIFY(loc.timeToString(invalid, false).isEmpty());
    QVERIFY(loc.dateOrTimeToString(invalid, false).isEmpty());
    QVERIFY(loc.dateToString_v2(invalid, true).isEmpty());
    QVERIFY(loc.dateTimeToString_v2(invalid, true, true).isEmpty());
}

void TstCppQmlLocalizations::januaryFirstShowsDecemberWithYear()
{
    CppQmlLocalizations loc(nullptr, nullptr, nullptr);
    loc.setSystemLocale(QLocale("en_GB"));
    loc.setClock([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 10)); });
    // The moment is only 20 minutes before the clock, and on the previous day, yet the change of
    // year wins over the day word.
    QCOMPARE(loc.dateTimeToString_v2(QDateTime(QDate(2026, 12, 31), QTime(23, 50)), false, false),
             QString("31 Dec 2026"));
}

void TstCppQmlLocalizations::maxStringIsTheLongestText()
{
    CppQmlLocalizations loc(nullptr, nullptr, nullptr);
    loc.setClock([] { return kNow; });
    loc.setSystemLocale(QLocale("en_GB"));
    // "Yesterday 23:30" against "13 Sept 2004"-like dates: the day word wins without time.
    const QString withoutTime = loc.dateTimeToString_v2_maxString(false, false);
    const QString withTime = loc.dateTimeToString_v2_maxString(true, false);
    // Without forced time, "Yesterday 00:30" has 15 characters, against 11 for a date such as "20
    // Nov 2025".
    QCOMPARE(withoutTime, QString("Yesterday 00:30"));
    // With forced time the dated form wins, since "20 Nov 2025, 06:00" already has 18 characters.
    // The comma shows that the year is part of it.
    QVERIFY(withTime.endsWith(", 00:30"));
    QVERIFY(withTime.size() > withoutTime.size());
    // The longest text already holds a year, so forcing one changes nothing.
    QCOMPARE(loc.dateTimeToString_v2_maxString(true, true), withTime);
}

void TstCppQmlLocalizations::loadWritesBothSettingsManagers()
{
    QtAppSettingsInMemoryManager app;
    QtAppSettingsInMemoryManager frontend;
    const QString name = AppSettings::settingName(AppSettings::LocaleName);
    QCOMPARE(name, QString("LocaleName"));
    CppQmlLocalizations loc(nullptr, &app, &frontend);
    loc.load("de_DE");
    QCOMPARE(app.value(name), QString("de_DE"));
    QCOMPARE(frontend.value(name), QString("de_DE"));

    // The same manager may serve both roles; the value must still arrive.
    CppQmlLocalizations same(nullptr, &app, &app);
    same.load("fr_FR");
    QCOMPARE(app.value(name), QString("fr_FR"));
}

void TstCppQmlLocalizations::rightToLeftTranslationNeedsRestart()
{
    AppLocalizationManager manager;
    CppQmlLocalizations loc(&manager, nullptr, nullptr);
    // The object keeps the direction it started with, while QGuiApplication follows the
    // translator. A restart is needed as long as the two differ.
    QCOMPARE(loc.layoutDirection(), Qt::LeftToRight);
    QCOMPARE(loc.installedTranslations(), manager.availableTranslations());
    QCOMPARE(loc.currentTranslation(), manager.locale().name());
    QSignalSpy restart(&loc, &CppQmlLocalizations::needRestartChanged);
    QSignalSpy translation(&loc, &CppQmlLocalizations::currentTranslationChanged);

    RightToLeftTranslator rtl;
    QCoreApplication::installTranslator(&rtl);
    // The translator has to be installed before this signal, because the object compares
    // directions when it hears that translations were loaded.
    emit manager.translationsLoaded();
    QVERIFY(loc.needRestart());
    QCOMPARE(restart.count(), 1);
    QCOMPARE(translation.count(), 1);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    QCOMPARE(loc.layoutDirection(), Qt::LeftToRight);

    QCoreApplication::removeTranslator(&rtl);
    // The application is back to the starting direction, so the flag clears, which is the second
    // change of needRestart.
    emit manager.translationsLoaded();
    QVERIFY(!loc.needRestart());
    QCOMPARE(restart.count(), 2);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

// Needs a GUI application because the layout direction belongs to QGuiApplication.
QTEST_MAIN(TstCppQmlLocalizations)
#include "tst_cppqmllocalizations.moc"
