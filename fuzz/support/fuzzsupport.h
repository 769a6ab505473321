#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every target needs before its first input: one QCoreApplication for
// the whole run (event loops, timers, QSettings) and quiet Qt messages, which
// would otherwise cost more than the parse.
void fuzzEnsureApp();
// A target's libFuzzer initializer: the application object, once.
#define VLT_FUZZ_INITIALIZE_WITH_APP()                                                                                \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                 \
    {                                                                                                                  \
        fuzzEnsureApp();                                                                                               \
        return 0;                                                                                                      \
    }

// A folder of this process for the inputs that the parser reads as files.
QString fuzzTempDir();
// Writes bytes to a file below fuzzTempDir() and gives its path.
QString fuzzWriteFile(const QString& name, const QByteArray& bytes);

// Takes the input apart: a few leading bytes steer the target, the rest is
// the parser's.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    quint8 byte()
    {
        return m_at < m_size ? m_data[m_at++] : 0;
    }
    QByteArray take(size_t n)
    {
        n = n < m_size - m_at ? n : m_size - m_at;
        const QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), qsizetype(n));
        m_at += n;
        return bytes;
    }
    QByteArray rest() { return take(m_size - m_at); }
    bool atEnd() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Splits bytes at a separator byte, the way an argument vector or a list of
// lines reaches the parser.
QList<QByteArray> fuzzSplit(const QByteArray& bytes, char separator);
