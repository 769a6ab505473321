#pragma once

#include "sounds/uisoundplayer.h"

class QAudioOutput;

// A QMediaPlayer on the default audio output at its default volume.
class UiQtMediaSoundPlayer : public UiSoundPlayer
{
    Q_OBJECT
public:
    explicit UiQtMediaSoundPlayer(QObject* parent = nullptr);
    ~UiQtMediaSoundPlayer() override;

    void play(const QUrl& source) override;
    void stop() override;

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
};
