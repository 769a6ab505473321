/*
 * Performs file operations in the thread the object lives in and answers through signals. Slots
 * called from another thread post themselves there and return at once, so calls from one such
 * thread run in the order they were made. The slots use m_device only in the object's thread,
 * while the atomic m_opened mirrors its state for the others.
 */
#include "qtasyncfile.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QThread>

QtAsyncFile::QtAsyncFile(QObject* parent) : QObject(parent)
{
    if (!QMetaType::fromName("QIODevice::OpenMode").isValid())
        qRegisterMetaType<QIODevice::OpenMode>("QIODevice::OpenMode");
    registerAbstractErrorMetaType();
}

// Defined here because unique_ptr needs the complete QFile type to delete it, and the header only
// forward-declares it.
QtAsyncFile::~QtAsyncFile() = default;

bool QtAsyncFile::isOpen() const
{
    return m_device && m_device->isOpen();
}

void QtAsyncFile::open(QString name, QIODevice::OpenMode mode)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "open", Qt::AutoConnection, Q_ARG(QString, name),
                                  Q_ARG(QIODevice::OpenMode, mode));
        return;
    }
    m_device.reset(trackQObject(new QFile(name)));
    m_opened = 0;
    if (m_device->open(mode)) {
        // Set before the signal, so a receiver of opened already sees isOpened() as true.
        m_opened = 1;
        emit opened();
        return;
    }
    const AbstractError error = qtFileError(*m_device, OMX_SOURCE);
    m_device.reset();
    emit failed(error);
}

void QtAsyncFile::seek(qint64 pos)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "seek", Qt::AutoConnection, Q_ARG(qint64, pos));
        return;
    }
    if (!isOpen())
        return;
    if (!m_device->seek(pos))
        emit failed(qtFileError(*m_device, OMX_SOURCE));
}

void QtAsyncFile::read(qint64 size)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "read", Qt::AutoConnection, Q_ARG(qint64, size));
        return;
    }
    if (!isOpen())
        return;
    const QByteArray bytes = m_device->read(size);
    // An empty result means either an error or the end of the file; at the end the empty array is
    // sent on as the end mark. A 10-byte file read by 4 gives 4, 4, 2 and then 0 bytes.
    if (bytes.isEmpty()) {
        const AbstractError error = qtFileError(*m_device, OMX_SOURCE);
        if (error.isError()) {
            emit failed(error);
            close();
            return;
        }
    }
    emit data(bytes);
}

void QtAsyncFile::write(QByteArray data)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "write", Qt::AutoConnection, Q_ARG(QByteArray, data));
        return;
    }
    if (!isOpen())
        return;
    // Flushed at once: a reported write must be in the file even if the process dies next.
    if (m_device->write(data) == data.size() && m_device->flush()) {
        emit written(data.size());
        return;
    }
    emit failed(qtFileError(*m_device, OMX_SOURCE));
    close();
}

void QtAsyncFile::close()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "close", Qt::AutoConnection);
        return;
    }
    if (!m_device)
        return;
    // Remembered before the reset; a second close finds no device and emits nothing.
    const bool wasOpen = m_device->isOpen();
    m_device.reset();
    m_opened = 0;
    if (wasOpen)
        emit closed();
}

void QtAsyncFile::querySize()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "querySize", Qt::AutoConnection);
        return;
    }
    if (m_device)
        emit size(m_device->size());
}
