/*
 * Calls AppQmlModule::addShellFonts() on folders with and without the family's files and checks
 * how many it reports as added.
 */
#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include "appqmlmodule.h"
#include "testrequiredtools.h"

// The new interface's family comes from the system's font files; without them
// the shell keeps the default font.
class TstQmlShellFonts : public QObject
{
    Q_OBJECT
private slots:
    void missingFilesLeaveTheDefaultFont();
    void installedFamilyIsAdded();
};

void TstQmlShellFonts::missingFilesLeaveTheDefaultFont()
{
    QTemporaryDir empty;
    // An unrelated font name, so that the 0 expected below also covers a folder that is not empty.
    QFile other(QDir(empty.path()).filePath(QStringLiteral("Other-Regular.otf")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QCOMPARE(AppQmlModule::addShellFonts(empty.path()), 0);
    // A folder that does not exist counts as 0 too, not as an error.
    QCOMPARE(AppQmlModule::addShellFonts(empty.filePath(QStringLiteral("missing"))), 0);
}

void TstQmlShellFonts::installedFamilyIsAdded()
{
    const QString folder = QStringLiteral("/usr/share/fonts/opentype/inter");
    TEST_REQUIRE(testMissing(!QFileInfo::exists(folder), "the Debian package fonts-inter is not installed"));
    QVERIFY(AppQmlModule::addShellFonts(folder) > 0);
    // The count alone would not show that the files registered under this family name.
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Inter")));
}

QTEST_MAIN(TstQmlShellFonts)
#include "tst_qmlshellfonts.moc"
