/*
 * Plays one source through a QMediaPlayer and passes its state changes on as the base class's
 * signal.
 */
#include "sounds/uiqtmediasoundplayer.h"

#include <QAudioOutput>

// The player is built before the output it parents, so deleting this object takes both along.
UiQtMediaSoundPlayer::UiQtMediaSoundPlayer(QObject* parent)
    : UiSoundPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(m_player))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &UiSoundPlayer::playbackStateChanged);
}

UiQtMediaSoundPlayer::~UiQtMediaSoundPlayer() = default;

void UiQtMediaSoundPlayer::play(const QUrl& source)
{
    m_player->setSource(source);
    m_player->play();
}

void UiQtMediaSoundPlayer::stop()
{
    m_player->stop();
}
