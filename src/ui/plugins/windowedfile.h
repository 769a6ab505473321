#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

// A file read through one large window that stays across seeks. The ZIP
// reader seeks before each of its small reads of an archive's listing, and a
// plain file drops its buffer on every seek: two system calls and 32 KiB
// copied for each entry of a 20,000-entry package.
class WindowedFile : public QIODevice
{
public:
    explicit WindowedFile(const QString& path, qint64 windowSize = 256 * 1024);
    ~WindowedFile() override;

    // Read-only: any other mode fails.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool fillWindow(qint64 pos);

    QFile m_file;
    qint64 m_windowSize;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};
