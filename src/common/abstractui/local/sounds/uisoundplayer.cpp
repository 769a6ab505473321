/*
 * Gives the player interface its plain constructor and its destructor, defined out of line.
 */
#include "sounds/uisoundplayer.h"

UiSoundPlayer::UiSoundPlayer(QObject* parent) : QObject(parent) {}

UiSoundPlayer::~UiSoundPlayer() = default;
