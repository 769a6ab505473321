#pragma once

#include "app/qt/abstracterror.h"

#include <QIODevice>
#include <QObject>
#include <atomic>
#include <memory>

class QFile;

// A file handle living in a file thread, driven by queued calls and signals so
// that its owner never blocks on the disk.
class QtAsyncFile : public QObject
{
    Q_OBJECT
public:
    explicit QtAsyncFile(QObject* parent = nullptr);
    ~QtAsyncFile() override;

    // Any thread.
    bool isOpened() const { return m_opened.load() != 0; }

signals:
    void opened();
    void failed(AbstractError error);
    void data(QByteArray data);
    void written(qint64 size);
    void closed();
    void size(qint64 s);

public slots:
    void open(QString name, QIODevice::OpenMode mode);
    void seek(qint64 pos);
    void read(qint64 size);
    void write(QByteArray data);
    void close();
    void querySize();

private:
    bool isOpen() const;

    std::unique_ptr<QFile> m_device;
    std::atomic<int> m_opened{0};
};
