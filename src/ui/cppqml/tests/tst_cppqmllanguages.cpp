/*
 * Checks the language list model: its contents and order, the lookup of a display name from a
 * code, and the two ways of reading rows, by role and as a list of maps for QML. Each test builds
 * its own model, so they share no state.
 */
#include <QSet>
#include <QTest>

#include "knownlanguagesmodel.h"

class TstCppQmlLanguages : public QObject
{
    Q_OBJECT
private slots:
    void listHoldsEachLanguageOnceSorted();
    void displayNames_data();
    void displayNames();
    void rolesAndQmlModel();
};

void TstCppQmlLanguages::listHoldsEachLanguageOnceSorted()
{
    KnownLanguagesModel model;
    QVERIFY(model.rowCount() > 100);
    QSet<QString> names;
    QSet<QString> codes;
    QString previous;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QString name = index.data(KnownLanguagesModel::LanguageNameRole).toString();
        const QString code = index.data(KnownLanguagesModel::LanguageCodeRole).toString();
        // Regional variants must not appear as rows; the two Chinese script codes alone may hold a
        // hyphen.
        QVERIFY2(!code.contains('-') || code == "zh-Hant" || code == "zh-Hans", qPrintable(code));
        QVERIFY2(!names.contains(name), qPrintable(name));
        QVERIFY2(!codes.contains(code), qPrintable(code));
        // previous starts null, so the first row passes. Equal names would pass here too, but the
        // set check above has ruled them out, so the order is strictly ascending.
        QVERIFY2(previous <= name, qPrintable(previous + " > " + name));
        QVERIFY(code != "zh" && code != "C");
        names.insert(name);
        codes.insert(code);
        previous = name;
    }
    QVERIFY(codes.contains("zh-Hant") && codes.contains("zh-Hans"));
    QVERIFY(names.contains("Chinese (Simplified)"));
}

void TstCppQmlLanguages::displayNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    // The lookup ignores case, a region form falls back to its language, and an unknown code comes
    // back as it was given.
    QTest::newRow("code in capitals") << "DE" << "German";
    QTest::newRow("unknown") << "xx" << "xx";
    QTest::newRow("region form") << "pt-BR" << "Portuguese";
    QTest::newRow("script row") << "ZH-hans" << "Chinese (Simplified)";
    QTest::newRow("empty") << "" << "";
}

void TstCppQmlLanguages::displayNames()
{
    KnownLanguagesModel model;
    QFETCH(QString, language);
    QTEST(model.languageDisplayName(language), "name");
}

void TstCppQmlLanguages::rolesAndQmlModel()
{
    KnownLanguagesModel model;
    // Qt::UserRole is 256, so the roles are 256 + 1 and 256 + 2. QML delegates reach them by these
    // names.
    QCOMPARE(model.roleNames().value(257), QByteArray("languageName"));
    QCOMPARE(model.roleNames().value(258), QByteArray("languageCode"));
    QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
    // The index is one past the last row and must give an invalid value.
    QVERIFY(!model.data(model.index(model.rowCount()), 257).isValid());
    const QVariantList list = model.toQmlModel();
    QCOMPARE(list.size(), model.rowCount());
    const QVariantMap last = list.last().toMap();
    QCOMPARE(last.value("languageName"), model.index(model.rowCount() - 1).data(257));
    QCOMPARE(last.value("languageCode"), model.index(model.rowCount() - 1).data(258));
}

QTEST_GUILESS_MAIN(TstCppQmlLanguages)
#include "tst_cppqmllanguages.moc"
