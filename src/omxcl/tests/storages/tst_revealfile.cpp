#include "qt/misc/qtabstractfileopener.h"
#include "qt/misc/qtrevealfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FakeOpener : public QtAbstractFileOpener
{
public:
    bool showFileInFolder(const QString& filePath) override
    {
        calls << "show " + filePath;
        return showWorks;
    }
    bool openFolder(const QString& folderPath) override
    {
        calls << "open " + folderPath;
        return openWorks;
    }
    bool showWorks = true;
    bool openWorks = true;
    QStringList calls;
};

class TestRevealFile : public QObject
{
    Q_OBJECT
private slots:
    void reveals_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("openWhenMissing");
        QTest::addColumn<bool>("showWorks");
        QTest::addColumn<bool>("openWorks");
        QTest::addColumn<QString>("calls"); // f = file, d = folder
        QTest::addColumn<bool>("result");
        QTest::newRow("selected") << true << true << false << true << true << "show f" << true;
        QTest::newRow("folder when no file manager") << true << true << false << false << true << "show f|open d" << true;
        QTest::newRow("nothing could be opened") << true << true << false << false << false << "show f|open d" << false;
        QTest::newRow("missing file opens its folder") << false << true << true << true << true << "open d" << true;
        QTest::newRow("missing file and folder") << false << false << true << true << true << "" << false;
    }

    void reveals()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, folderExists);
        QFETCH(bool, openWhenMissing);
        QFETCH(bool, showWorks);
        QFETCH(bool, openWorks);
        QFETCH(QString, calls);
        QFETCH(bool, result);
        QTemporaryDir dir;
        const QString folder = dir.filePath(folderExists ? "f" : "missing");
        const QString file = folder + "/a.bin";
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        if (fileExists) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto opener = QSharedPointer<FakeOpener>::create();
        opener->showWorks = showWorks;
        opener->openWorks = openWorks;
        QtAbstractFileOpener::setInstance(opener);
        QCOMPARE(openFolderAndSelectFile(file, openWhenMissing), result);
        QString expected = calls;
        expected.replace(" f", " " + file).replace(" d", " " + folder);
        QCOMPARE(opener->calls.join('|'), expected);
        QtAbstractFileOpener::setInstance({});
    }
};

QTEST_GUILESS_MAIN(TestRevealFile)
#include "tst_revealfile.moc"
