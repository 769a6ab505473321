#pragma once

#include <QString>
#include <QTextStream>

class QtAppLogger;

// The record behind one logging statement: collects the text and hands it to
// the logger when the statement ends.
class QtAppLogStream
{
public:
    QtAppLogStream(int level, quint64 categories);
    ~QtAppLogStream();
    QtAppLogStream(const QtAppLogStream&) = delete;
    QtAppLogStream& operator=(const QtAppLogStream&) = delete;

    QTextStream& stream() { return m_stream; }
    // Whether the process logger would write a line of this level and these
    // categories: lets a statement skip building a text nobody reads.
    static bool isAccepted(int level, quint64 categories);

private:
    QtAppLogger* m_logger;
    int m_level;
    quint64 m_categories;
    QString m_buffer;
    QTextStream m_stream;
};

#define OMX_STRINGIFY2(x) #x
#define OMX_STRINGIFY(x) OMX_STRINGIFY2(x)
// The source tag of the place that raises an error: "file,line".
#define OMX_SOURCE __FILE__ "," OMX_STRINGIFY(__LINE__)

// One log line: OMX_LOG(1, 0x1) << "[ClassName]: text";
// The operands after it are evaluated only when the logger would write the
// line; a for statement keeps the macro safe under an unbraced if/else.
#define OMX_LOG(level, categories) \
    for (bool omxLogPending = QtAppLogStream::isAccepted((level), (categories)); omxLogPending; \
         omxLogPending = false) \
        QtAppLogStream((level), (categories)).stream()
// The level and categories of the class library's own lines.
#define OMX_LOG_DEFAULT OMX_LOG(1, 0x1)

// Assertions never stop the program: they log and execution goes on.
#define OMX_ASSERT(expr) \
    do { if (!(expr)) OMX_LOG_DEFAULT << "ASSERTION FAILED: " #expr ", " OMX_SOURCE; } while (false)
