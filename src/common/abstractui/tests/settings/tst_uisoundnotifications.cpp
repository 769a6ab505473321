/*
 * Checks how event sounds are stored and played, and how playback holds off the backend's
 * shutdown. Each test gets a new database and settings from init, and manager() builds the class
 * under test on them with a factory that makes FakeSoundPlayer objects. Those register themselves
 * in g_players, where a test finds them, reads what they were asked to play and reports playback
 * states by hand. The manager turns these states into isPlaying and its signal, which the shutdown
 * preventer follows. Only the last test uses the manager's own player, with a generated WAV file.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <QAudioDevice>
#include <QMediaDevices>

#include "appsettings.h"
#include "appsettingsmanager.h"
#include "settings/appabstractuibackendautoshutdownpreventer.h"
#include "sounds/localuisoundnotificationsmanager.h"
#include "sounds/uisoundplayer.h"
#include "testdatabase.h"

// Event sounds on a real SQLite file through a player that reports the
// states a test gives it, the backend's shutdown preventer over them, and
// one real playback where the machine has an audio output.
class TstUiSoundNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneRowPerEventWrittenOnce();
    void rowsThatAreNoSoundAreSkipped();
    void legacySoundFileLoadsAsFileUrl();
    void playsOnlyWhenSwitchedOn_data();
    void playsOnlyWhenSwitchedOn();
    void newSoundReplacesPlayingOne();
    void preventerFollowsPlayback();
    void realPlayerPlaysWav();

private:
    // Each call builds a new manager that reads the stored sounds again, so tests call it after
    // editing the table.
    QSharedPointer<LocalUiSoundNotificationsManager> manager();

    std::unique_ptr<TestDatabase> m_database;
    // The sound server's client makes its folder in the runtime folder: this one.
    QTemporaryDir m_runtime;
    QSharedPointer<AppSettingsManager> m_settings;
};

namespace {

using Event = AppNotificationEvent::Event;

class FakeSoundPlayer : public UiSoundPlayer
{
public:
    FakeSoundPlayer(QObject* parent, QList<QPointer<FakeSoundPlayer>>* made) : UiSoundPlayer(parent)
    {
        made->append(this);
    }
    void play(const QUrl& source) override { played.append(source); }
    void stop() override { ++stops; }
    void report(QMediaPlayer::PlaybackState state) { emit playbackStateChanged(state); }

    QList<QUrl> played;
    int stops = 0;
};

// Keeps an entry for each player made since init cleared it; a deleted one turns null but stays in
// the list, so size() counts creations and index 1 is the second player.
QList<QPointer<FakeSoundPlayer>> g_players;

QUrl sound(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/usr/share/sounds/") + name);
}

// One second of silence, 8 kHz mono 8-bit.
QByteArray silentWav()
{
    // At 8000 one-byte samples a second this is one second, and also the length of the data block
    // in bytes.
    const quint32 samples = 8000;
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    // The size that follows RIFF leaves out the first 8 bytes: 4 for WAVE, 24 for the format block
    // and 8 for the data header make 36, so it is 8036 in a file of 8044.
    s << quint32(36 + samples);
    s.writeRawData("WAVEfmt ", 8);
    // Format block of 16 bytes: PCM, one channel, 8000 samples a second, 8000 bytes a second, 1
    // byte per frame, 8 bits.
    s << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
    s.writeRawData("data", 4);
    s << samples;
    // 8-bit samples are unsigned, so silence is the middle value 0x80 and not zero.
    bytes.append(QByteArray(samples, char(0x80)));
    return bytes;
}

} // namespace

void TstUiSoundNotifications::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set here, before a test can start audio, because a client looks the variable up when it
    // connects.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TstUiSoundNotifications::init()
{
    m_database = std::make_unique<TestDatabase>();
    m_settings = QSharedPointer<AppSettingsManager>::create(m_database->db(), nullptr);
    g_players.clear();
}

void TstUiSoundNotifications::cleanup()
{
    m_settings.reset();
    m_database.reset();
}

QSharedPointer<LocalUiSoundNotificationsManager> TstUiSoundNotifications::manager()
{
    return QSharedPointer<LocalUiSoundNotificationsManager>::create(
        m_database->db(), nullptr, m_settings,
        [](QObject* parent) -> UiSoundPlayer* { return new FakeSoundPlayer(parent, &g_players); });
}

void TstUiSoundNotifications::oneRowPerEventWrittenOnce()
{
    {
        auto sounds = manager();
        QCOMPARE(sounds->soundSource(Event::DownloadsAdded), QUrl());
        sounds->setSoundSource(Event::NoActiveDownloads, QUrl()); // never had one: nothing to write
        QCOMPARE(m_database->rowCount("soundNotifications"), 0);

        sounds->setSoundSource(Event::DownloadsAdded, sound("added wav.wav"));
        // Changes the row behind the manager's back: if the equal sound below were written again,
        // this text would be gone.
        QVERIFY(m_database->exec("UPDATE soundNotifications SET soundSource = 'file:///tampered'"));
        sounds->setSoundSource(Event::DownloadsAdded, sound("added wav.wav")); // equal: no second write
        QCOMPARE(m_database->scalar("SELECT soundSource FROM soundNotifications").toString(), "file:///tampered");

        sounds->setSoundSource(Event::DownloadsAdded, sound("added.wav"));
        sounds->setSoundSource(Event::DownloadsFailed, sound("failed.wav"));
        // Clearing a sound keeps its row with an empty text, so the count stays 2 and the cleared
        // state is remembered.
        sounds->setSoundSource(Event::DownloadsFailed, QUrl());
        QCOMPARE(m_database->rowCount("soundNotifications"), 2);
        QCOMPARE(m_database->scalar("SELECT event FROM soundNotifications WHERE soundSource = ''").toString(),
                 "DownloadsFailed");
    }
    m_database->reopen();
    m_settings = QSharedPointer<AppSettingsManager>::create(m_database->db(), nullptr);
    auto sounds = manager();
    const AbstractUiSoundNotificationsManager::Sources expected{{Event::DownloadsAdded, sound("added.wav")},
                                                                {Event::DownloadsFailed, QUrl()}};
    QCOMPARE(sounds->soundSources(), expected);
    sounds->playSound(Event::DownloadsFailed);
    sounds->playSound(Event::DownloadsCompleted);
    QVERIFY(g_players.isEmpty());
}

void TstUiSoundNotifications::rowsThatAreNoSoundAreSkipped()
{
    manager(); // creates the table
    // The first two event names are not accepted and the third row has a URL with an unclosed
    // bracket, which QUrl rejects; only the last row loads.
    QVERIFY(m_database->exec("INSERT INTO soundNotifications VALUES ('Unknown', 'file:///u.wav'), "
                             "('Bogus', 'file:///b.wav'), ('DownloadsAdded', 'http://[::1'), "
                             "('DownloadsCompleted', 'file:///done.wav')"));
    const AbstractUiSoundNotificationsManager::Sources expected{{Event::DownloadsCompleted,
                                                                 QUrl("file:///done.wav")}};
    QCOMPARE(manager()->soundSources(), expected);
}

void TstUiSoundNotifications::legacySoundFileLoadsAsFileUrl()
{
    // Made before any manager exists, with a soundFile column holding plain paths, so the manager
    // has to turn the path into a file URL when it loads.
    QVERIFY(m_database->exec("CREATE TABLE soundNotifications (event TEXT PRIMARY KEY, soundFile TEXT)"));
    QVERIFY(m_database->exec("INSERT INTO soundNotifications VALUES ('DownloadsCompleted', '/old sounds/done.wav')"));
    auto sounds = manager();
    QCOMPARE(sounds->soundSource(Event::DownloadsCompleted), QUrl::fromLocalFile("/old sounds/done.wav"));
}

void TstUiSoundNotifications::playsOnlyWhenSwitchedOn_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("plays");
    QTest::newRow("never set") << QString() << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("not a number") << "yes" << false;
    QTest::newRow("one") << "1" << true;
}

void TstUiSoundNotifications::playsOnlyWhenSwitchedOn()
{
    QFETCH(QString, setting);
    QFETCH(bool, plays);
    // A null string stands for a setting that was never written; isNull tells it from the empty
    // text, which is stored.
    if (!setting.isNull())
        m_settings->setValue(AppSettings::settingName(AppSettings::EnableSoundNotifications), setting);
    auto sounds = manager();
    sounds->setSoundSource(Event::DownloadsCompleted, sound("done.wav"));
    sounds->playSoundIfEnabled(Event::DownloadsCompleted);
    QCOMPARE(g_players.size(), plays ? 1 : 0);
    if (plays)
        QCOMPARE(g_players.first()->played, QList<QUrl>{sound("done.wav")});

    // From another thread the call moves to the manager's.
    QThread* worker = QThread::create([&] { sounds->playSoundIfEnabled(Event::DownloadsCompleted); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // The second play makes a second player, so the count becomes 2 once the event loop runs the
    // moved call.
    QTRY_COMPARE(g_players.size(), plays ? 2 : 0);
}

void TstUiSoundNotifications::newSoundReplacesPlayingOne()
{
    auto sounds = manager();
    sounds->setSoundSource(Event::DownloadsAdded, sound("added.wav"));
    sounds->setSoundSource(Event::DownloadsFailed, sound("failed.wav"));
    QSignalSpy playing(sounds.data(), &AbstractUiSoundNotificationsManager::isPlayingChanged);

    sounds->playSound(Event::DownloadsAdded);
    QPointer<FakeSoundPlayer> first = g_players.value(0);
    first->report(QMediaPlayer::PlayingState);
    QVERIFY(sounds->isPlaying());
    QCOMPARE(playing.count(), 1);

    sounds->playSound(Event::DownloadsFailed);
    QVERIFY(first.isNull()); // stopped and gone
    // The new player has reported nothing yet, so isPlaying is false although no signal said so;
    // its first report then brings the count to 2, with a true after a true.
    QVERIFY(!sounds->isPlaying());
    QCOMPARE(playing.count(), 1); // the replacement is silent
    g_players.value(1)->report(QMediaPlayer::PlayingState);
    QCOMPARE(playing.count(), 2);
    g_players.value(1)->report(QMediaPlayer::StoppedState);
    QVERIFY(!sounds->isPlaying());
    QCOMPARE(playing.count(), 3);
}

void TstUiSoundNotifications::preventerFollowsPlayback()
{
    auto sounds = manager();
    sounds->setSoundSource(Event::NoActiveDownloads, sound("idle.wav"));
    AppAbstractUiBackendAutoShutdownPreventer preventer(sounds);
    QSignalSpy state(&preventer, &QtAppAutoShutdownPreventObject::stateChanged);
    QVERIFY(!preventer.preventsAutoShutdown());

    sounds->playSound(Event::NoActiveDownloads);
    g_players.value(0)->report(QMediaPlayer::PlayingState);
    QVERIFY(preventer.preventsAutoShutdown());
    QCOMPARE(state.count(), 1);
    // Paused counts as not playing, so shutdown is allowed again without waiting for a stop.
    g_players.value(0)->report(QMediaPlayer::PausedState);
    QVERIFY(!preventer.preventsAutoShutdown());
    QCOMPARE(state.count(), 2);
}

void TstUiSoundNotifications::realPlayerPlaysWav()
{
    if (QMediaDevices::audioOutputs().isEmpty())
        QSKIP("no audio output on this machine");
    QTemporaryDir dir;
    QFile wav(dir.filePath("silence.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    wav.write(silentWav());
    wav.close();
    LocalUiSoundNotificationsManager sounds(m_database->db(), nullptr, m_settings);
    sounds.setSoundSource(Event::DownloadsAdded, QUrl::fromLocalFile(wav.fileName()));
    sounds.playSound(Event::DownloadsAdded);
    QTRY_VERIFY_WITH_TIMEOUT(sounds.isPlaying(), 5000);
    // The file lasts one second, so ten leave ample time for the end to be reported.
    QTRY_VERIFY_WITH_TIMEOUT(!sounds.isPlaying(), 10000);
}

QTEST_GUILESS_MAIN(TstUiSoundNotifications)
#include "tst_uisoundnotifications.moc"
