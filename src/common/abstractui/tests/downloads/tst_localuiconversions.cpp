// Conversions through the local downloads manager reach the engine's
// converter over real locks, with an ffmpeg stand-in the test writes.
#include "filetasksrig.h"
#include "inet/qt/download/services/abstractdownloadfilesffmpegconverter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp3converter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp4converter.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "testscripts.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Makes missing parent folders and replaces old content. A failed QVERIFY marks the test as failed
// but returns from this helper only, so the caller runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The marker for a file that can't be opened keeps a missing output apart from an empty one.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A local downloads manager with a converter chain that runs a shell script as ffmpeg, plus one
// finished audio download under id 1 whose source file exists on disk.
struct ConversionsRig
{
    explicit ConversionsRig(bool ffmpegFails) : files("tst_localuiconversions")
    {
        const QString bin = files.path("bin");
        QDir().mkpath(bin);
        // The script answers -version in both modes, so ffmpeg is recognised even when conversions
        // are meant to fail. Otherwise it takes its last argument as the output path: with five
        // arguments, eval sees out=${5}. It then writes "converted" there or exits with 1.
        writeScript(bin, "ffmpeg",
                    QString("if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.4 --enable-libmp3lame'; exit 0; fi\n"
                            "eval \"out=\\${$#}\"\n") +
                        (ffmpegFails ? "exit 1" : "printf converted > \"$out\""));
        auto ffmpeg = QSharedPointer<QtFfmpegManager>::create(bin, "ffmpeg", nullptr);
        LocalUiDownloadsManagerEngine engine;
        engine.infosKeeper = files.infos;
        // Both format converters are built on this one ffmpeg converter, which works on the same
        // records and locks as the rig.
        engine.ffmpegConverter = QSharedPointer<AbstractDownloadFilesFfmpegConverter>::create(
            files.infos, files.runTime, ffmpeg, files.fullLocker);
        engine.mp3Converter = QSharedPointer<AbstractDownloadFilesToMp3Converter>::create(engine.ffmpegConverter);
        engine.mp4Converter = QSharedPointer<AbstractDownloadFilesToMp4Converter>::create(engine.ffmpegConverter);
        mgr = std::make_unique<LocalUiDownloadsManager>(engine);

        AbstractDownloadPersistentInfo info;
        info.createdBy = 1;
        info.destination = {DdtFolder, files.path("d"), {}};
        AbstractDownloadFileInfo file;
        file.path = "song.wav";
        file.details.edit().type = AudioFile;
        file.size = 10;
        // The single section is done to its end, 10 of 10 bytes, so the record describes a
        // complete file.
        file.sections = {{0, 10, 10}};
        info.files = {file};
        // The path is the record's destination folder plus the file's relative path, which is
        // where the source is looked for.
        writeBytes(files.path("d/song.wav"), "source");
        files.infos->add(1, info);
    }

    // Declared before the manager so that it is destroyed after it; the manager works on this
    // rig's records and locks.
    FileTasksRig files;
    std::unique_ptr<LocalUiDownloadsManager> mgr;
};

} // namespace

class TstLocalUiConversions : public QObject
{
    Q_OBJECT
private slots:
    void aBackslashedFolderReachesTheConverterWithSlashes()
    {
        ConversionsRig rig(false);
        const QString out = rig.files.path("out");
        writeBytes(out + "/song.mp3", "kept");
        QSignalSpy exists(rig.mgr.get(), &AbstractUiDownloadsManager::convertDestinationFilesExists);
        QSignalSpy finished(rig.mgr.get(), &AbstractUiDownloadsManager::convertTaskFinished);
        // The "x" among the ids is no number and must be dropped without spoiling the conversion
        // of download 1. The replace works on a copy, so out keeps its slashes for the checks
        // below.
        rig.mgr->convertFilesToMp3({1, "x"}, {0}, QString(out).replace('/', '\\'), 128, 320);
        // The existing destination is found only under the slashed folder.
        QTRY_COMPARE(exists.size(), 1);
        // The signal carries the task id first and the paths in conflict second. The id is needed
        // to address the answer to this task.
        const int taskId = exists.at(0).at(0).toInt();
        QCOMPARE(exists.at(0).at(1).toStringList(), QStringList{out + "/song.mp3"});
        // What is no reaction skips the file instead of overwriting it.
        rig.mgr->sumbitConvertFilesExistsReaction(taskId, {"overwrite please"}, false);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), taskId);
        // The second argument lists failed files; a skipped file isn't one of them.
        QCOMPARE(finished.at(0).at(1).toStringList(), QStringList());
        // Had the script run on this path, the content would be "converted".
        QCOMPARE(readBytes(out + "/song.mp3"), QByteArray("kept"));
    }

    void aShortReactionListSkipsTheFilesItLeavesOut()
    {
        ConversionsRig rig(false);
        const QString out = rig.files.path("out");
        writeBytes(out + "/song.mp3", "kept");
        QSignalSpy exists(rig.mgr.get(), &AbstractUiDownloadsManager::convertDestinationFilesExists);
        QSignalSpy finished(rig.mgr.get(), &AbstractUiDownloadsManager::convertTaskFinished);
        rig.mgr->convertFilesToMp3({1}, {0}, out, 128, 320);
        QTRY_COMPARE(exists.size(), 1);
        // One file is in question and no reaction is given, so the missing entry has to count as
        // skip.
        rig.mgr->sumbitConvertFilesExistsReaction(exists.at(0).at(0).toInt(), {}, false);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(readBytes(out + "/song.mp3"), QByteArray("kept"));
        // An answer the user gives overwrites.
        rig.mgr->convertFilesToMp3({1}, {0}, out, 128, 320);
        // The spy keeps the first round's signal, so the second question is entry 1 and carries
        // its own task id.
        QTRY_COMPARE(exists.size(), 2);
        // 1 is the number of ExistingFileOverwrite.
        rig.mgr->sumbitConvertFilesExistsReaction(exists.at(1).at(0).toInt(), {1}, false);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(readBytes(out + "/song.mp3"), QByteArray("converted"));
    }

    void aFailedConversionListsItsFile()
    {
        ConversionsRig rig(true);
        QSignalSpy finished(rig.mgr.get(), &AbstractUiDownloadsManager::convertTaskFinished);
        // The target folder holds no earlier output, so no question comes up and the script's exit
        // code decides the result.
        rig.mgr->convertFilesToMp4({1}, {0}, rig.files.path("out4"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).toStringList().size(), 1);
    }

    void reactionsAreNumbersOfTheThreeKinds()
    {
        using R = AbstractDownloadFilesFfmpegConverter;
        // The result keeps one entry per input, because reactions are matched to files by
        // position. 2.0 and "2" both convert to 2 and give rename; 3, -1, an invalid variant and
        // "x" become skip, the choice that destroys nothing.
        QCOMPARE(LocalUiDownloadsManager::reactionsFromVariantList({0, 1, 2.0, "2", 3, -1, QVariant(), "x"}),
                 (QList<R::ExistingFileReaction>{R::ExistingFileSkip, R::ExistingFileOverwrite, R::ExistingFileRename,
                                                 R::ExistingFileRename, R::ExistingFileSkip, R::ExistingFileSkip,
                                                 R::ExistingFileSkip, R::ExistingFileSkip}));
    }
};

// No window is needed, but the QTRY checks do need the event loop of a core application.
QTEST_GUILESS_MAIN(TstLocalUiConversions)
#include "tst_localuiconversions.moc"
