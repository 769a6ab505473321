#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

// What the sound notifications need of a media player: one source played
// once, and its state. Tests give a fake that reports states.
class UiSoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit UiSoundPlayer(QObject* parent = nullptr);
    ~UiSoundPlayer() override;

    virtual void play(const QUrl& source) = 0;
    virtual void stop() = 0;

signals:
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
};
