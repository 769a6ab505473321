#pragma once

#include <QByteArray>

class ShellSession;
class WwwTestServer;

// Files that the shell's tests serve and download.

// A short mono WAV of a tone, enough for ffmpeg to convert.
QByteArray shellTestToneWav();

// Serves `body` at `path` with `contentType`, downloads it through the
// session's facade and waits until it has finished; its id, or -1.
qint64 shellTestAddFinishedDownload(ShellSession& session, WwwTestServer& server, const QByteArray& path,
                                    const QByteArray& body, const QByteArray& contentType);
