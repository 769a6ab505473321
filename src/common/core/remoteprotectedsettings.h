#pragma once

#include <QSet>
#include <QString>

// Engine settings that name a program the engine computer runs (the
// antivirus and the program run after a download completes, with their
// arguments): a peer on another computer may not change them.
const QSet<QString>& remoteProtectedSettings();

// Secrets that an engine never sends to a peer on another computer: the
// stored-passwords cipher keys and the proxy passwords.
const QSet<QString>& remoteSecretSettings();
