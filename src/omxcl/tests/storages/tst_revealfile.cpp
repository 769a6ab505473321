/*
 * Tests showing a file in the file manager and opening local paths, without starting a program. A
 * recording opener is installed as the shared instance, answers as the row says, and its call list
 * is compared with the row's text. The rows cover the order of the attempts: select the file, then
 * open its folder.
 */
#include "qt/misc/qtabstractfileopener.h"
#include "qt/misc/qtrevealfile.h"
#include "recordingfileopener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        // Calls are joined by "|" in the order made; an empty string means the opener was never
        // asked.
        QTest::addColumn<QString>("calls"); // f = file, d = folder
        QTest::addColumn<bool>("result");
        QTest::newRow("selected") << true << true << false << true << true << "show f" << true;
        QTest::newRow("folder when no file manager") << true << true << false << false << true << "show f|open d" << true;
        // The result is false only after both attempts have failed.
        QTest::newRow("nothing could be opened") << true << true << false << false << false << "show f|open d" << false;
        // Without a file there is nothing to select, so "show" is skipped.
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
        // The name "missing" is never created, so the path leads nowhere.
        const QString folder = dir.filePath(folderExists ? "f" : "missing");
        const QString file = folder + "/a.bin";
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        if (fileExists) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto opener = QSharedPointer<RecordingFileOpener>::create();
        opener->showWorks = showWorks;
        opener->openWorks = openWorks;
        QtAbstractFileOpener::setInstance(opener);
        QCOMPARE(openFolderAndSelectFile(file, openWhenMissing), result);
        QString expected = calls;
        // The space before the letter limits the replacement to the placeholders. "show f|open d"
        // becomes "show <folder>/a.bin|open <folder>"; a bare "d" could also match inside the path
        // just inserted.
        expected.replace(" f", " " + file).replace(" d", " " + folder);
        QCOMPARE(opener->calls.join('|'), expected);
        // Takes the recorder out of the shared place again.
        QtAbstractFileOpener::setInstance({});
    }

    void opensLocalPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("call");
        QTest::newRow("file") << "/tmp/a b.txt" << "url file:///tmp/a b.txt";
        // The C++ text stands for /tmp\d\a.txt; its backslashes become slashes in the URL.
        QTest::newRow("backslashes") << "/tmp\\d\\a.txt" << "url file:///tmp/d/a.txt";
        // Two leading backslashes make the first part the URL's host instead of a folder.
        QTest::newRow("network path") << "\\\\host\\share\\a.txt" << "url file://host/share/a.txt";
        QTest::newRow("empty") << "" << "";
    }

    void opensLocalPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, call);
        auto opener = QSharedPointer<RecordingFileOpener>::create();
        QtAbstractFileOpener::setInstance(opener);
        // The row needs no result column: an expected call means true, none means false.
        QCOMPARE(openLocalPath(path), !call.isEmpty());
        QCOMPARE(opener->calls.join('|'), call);
        QtAbstractFileOpener::setInstance({});
    }
};

QTEST_GUILESS_MAIN(TestRevealFile)
#include "tst_revealfile.moc"
