// Digests and renames of a download's file from the user interface over the
// engine's real hasher and renamer under full locks.
#include "abstractuierror.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadfilecryptographichash.h"
#include "inet/qt/download/services/abstractdownloadsrenamefilesmanager.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "local/files/localuidownloadfilecryptographichash.h"
#include "local/files/localuirenamedownloadsfilesmanager.h"
#include "testfiles.h"
#include "uilocalfilesengine.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct FileTasksRig
{
    UiLocalFilesEngine engine;
    QTemporaryDir dir;

    // A complete download of one file with these bytes; the file's path.
    QString addDownload(qint64 id, const QByteArray& data)
    {
        // One folder per id keeps downloads apart although each file is called file.bin.
        const QString folder = dir.filePath(QString::number(id));
        writeFile(folder + "/file.bin", data);
        AbstractDownloadPersistentInfo info;
        info.moduleUid = QStringLiteral("downloadsprobe");
        info.createdBy = 1;
        info.flags = 0x1;
        info.destination = {DdtFolder, folder, {}};
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("file.bin");
        file.size = data.size();
        // The record has to agree with the bytes just written. For the four bytes of "data" the
        // size is 4, the file is marked as made and its one section is {0, 4, 4}.
        file.flags = AbstractDownloadFileInfo::FileCreated;
        file.sections = {{0, data.size(), data.size()}};
        info.files = {file};
        engine.infos->add(id, info);
        return folder + "/file.bin";
    }
};

// Bytes that repeat every 256 positions, shifted by one after each 4099 bytes. Byte 1 is 31 and
// byte 9 is 279 & 0xFF = 23. The shift makes chunks differ: byte 0 is 0, while byte 262144 is 63,
// because 262144 / 4099 = 63. A chunk read twice or out of order therefore changes the digest.
QByteArray patterned(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 31 + i / 4099) & 0xFF);
    return data;
}

} // namespace

class TestLocalUiFileTasks : public QObject
{
    Q_OBJECT
private slots:
    void digestOfAManyChunkFileIsSha256sums()
    {
        // The expected digest comes from an independent tool, so the test is skipped on systems
        // without it.
        const QString tool = QStandardPaths::findExecutable("sha256sum");
        if (tool.isEmpty())
            QSKIP("no sha256sum here");
        FileTasksRig rig;
        // Several of the hasher's reads, the last one short.
        const QString path = rig.addDownload(1, patterned(5 * 262144 + 1234));
        QProcess sum;
        sum.start(tool, {path});
        QVERIFY(sum.waitForFinished(10000));
        // The tool prints the digest, then spaces and the file name; the part before the first
        // space is the digest.
        const QString expected = QString::fromLatin1(sum.readAllStandardOutput()).section(' ', 0, 0);

        LocalUiDownloadFileCryptographicHash hash(rig.engine.hasher);
        QSignalSpy twin(&hash, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
        QStringList qmlHashes;
        connect(&hash, &AbstractUiDownloadFileCryptographicHash::finished, this,
                [&](qlonglong, int, QString hex, AbstractUiError* error) {
                    // A failed QVERIFY leaves just this lambda. The digest is then not appended,
                    // so the comparison of qmlHashes fails too.
                    QVERIFY(error);
                    qmlHashes.append(hex);
                });
        hash.calculate(1, 0, AbstractDownloadsUi::Sha256);
        QTRY_COMPARE(twin.size(), 1);
        // Compared without a wait of its own: by the time the twin signal is seen, the other one
        // must have arrived as well.
        QCOMPARE(qmlHashes, QStringList{expected});
        QCOMPARE(twin.first().at(2).toString(), expected);
        QCOMPARE(twin.first().at(3).value<AbstractError>().code, 0);
    }

    void digestBytesReadAsLowerCaseHex()
    {
        FileTasksRig rig;
        LocalUiDownloadFileCryptographicHash hash(rig.engine.hasher);
        QSignalSpy twin(&hash, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
        // Emitting the hasher's own signal gives known bytes without a file. 0x0A must become "0a"
        // with its leading zero, and 0xFF "ff" in lower case. The answer is compared at once, so
        // it has to be relayed within the emit.
        emit rig.engine.hasher->finished(3, 1, QByteArray("\x0A\xFF", 2), AbstractError());
        QCOMPARE(twin.size(), 1);
        QCOMPARE(twin.first().at(2).toString(), QString("0aff"));
        QCOMPARE(twin.first().at(1).toInt(), 1);
    }

    void abortEndsWithCode4()
    {
        FileTasksRig rig;
        // The 8 MB give the abort, sent right after the start, time to meet a digest that is still
        // being worked on.
        rig.addDownload(2, patterned(8 * 1024 * 1024));
        LocalUiDownloadFileCryptographicHash hash(rig.engine.hasher);
        QSignalSpy twin(&hash, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
        hash.calculate(2, 0, AbstractDownloadsUi::Sha512);
        hash.abortCalculate(2, 0);
        QTRY_COMPARE(twin.size(), 1);
        QCOMPARE(twin.first().at(3).value<AbstractError>().code, 4);
        // Polled, because the download's lock may be released a little after the answer arrives.
        QTRY_VERIFY(!rig.engine.locks->isLocked(2));
    }

    void unknownAlgorithmIsRefused()
    {
        FileTasksRig rig;
        rig.addDownload(4, "data");
        LocalUiDownloadFileCryptographicHash hash(rig.engine.hasher);
        QSignalSpy twin(&hash, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
        // 99 is no member of the enum. The refusal must come within the call, with code 7, and
        // leave the download unlocked.
        hash.calculate(4, 0, static_cast<AbstractDownloadsUi::CryptographicHashAlgorithm>(99));
        QCOMPARE(twin.size(), 1);
        QCOMPARE(twin.first().at(3).value<AbstractError>().code, 7);
        QVERIFY(!rig.engine.locks->isLocked(4));
    }

    void namesThatAreNoPlainNameAreRefusedBeforeTheEngine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up") << "../x";
        QTest::newRow("sub folder") << "a/b";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
        // Joined from pieces because a plain literal would end at the NUL when converted to a
        // string.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
    }
    void namesThatAreNoPlainNameAreRefusedBeforeTheEngine()
    {
        QFETCH(QString, name);
        FileTasksRig rig;
        const QString path = rig.addDownload(5, "keep me");
        LocalUiRenameDownloadsFilesManager renamer(rig.engine.renamer);
        QSignalSpy twin(&renamer, &AbstractUiRenameDownloadsFilesManager::finished_nonQml);
        // Watches the engine's renamer itself: an answer from it would mean the bad name got past
        // the user interface class.
        QSignalSpy engineAnswers(rig.engine.renamer.data(), &AbstractDownloadsRenameFilesManager::finished);
        renamer.renameFile(5, 0, name);
        QCOMPARE(twin.size(), 1);
        const AbstractError error = twin.first().at(1).value<AbstractError>();
        QCOMPARE(error.code, 7);
        QCOMPARE(error.category, std::string("GenericError"));
        // Gives a late answer from the engine time to show up before its absence is checked.
        QTest::qWait(20);
        QVERIFY(engineAnswers.isEmpty());
        QCOMPARE(readFile(path), QByteArray("keep me"));
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"file.bin"});
        // The download lives in the folder "5", so "../x" would have put the file here, beside
        // that folder.
        QVERIFY(!QFileInfo::exists(rig.dir.filePath("x")));
        QCOMPARE(rig.engine.infos->info(5).files.first().path, QString("file.bin"));
    }

    void plainNameRenamesWithBothSignals()
    {
        FileTasksRig rig;
        const QString path = rig.addDownload(6, "renamed");
        LocalUiRenameDownloadsFilesManager renamer(rig.engine.renamer);
        QSignalSpy twin(&renamer, &AbstractUiRenameDownloadsFilesManager::finished_nonQml);
        int qmlAnswers = 0;
        connect(&renamer, &AbstractUiRenameDownloadsFilesManager::finished, this,
                [&](qlonglong id, AbstractUiError* error) { qmlAnswers += id == 6 && error ? 1 : 0; });
        renamer.renameFile(6, 0, QStringLiteral("new name.bin"));
        QTRY_COMPARE(twin.size(), 1);
        QCOMPARE(qmlAnswers, 1);
        QCOMPARE(twin.first().at(1).value<AbstractError>().code, 0);
        // Both sides must follow the rename: the file on disk keeps its bytes under the new name,
        // and the record lists that name.
        QCOMPARE(readFile(QFileInfo(path).path() + "/new name.bin"), QByteArray("renamed"));
        QCOMPARE(rig.engine.infos->info(6).files.first().path, QString("new name.bin"));
    }
};

QTEST_MAIN(TestLocalUiFileTasks)
#include "tst_localuifiletasks.moc"
