#include "qtapplogstream.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtapplogtestkill.h"

QtAppLogStream::QtAppLogStream(int level, quint64 categories)
    : m_logger(QtAppDefaultLogger::instance()), m_level(level), m_categories(categories),
      m_stream(&m_buffer, QIODevice::ReadWrite)
{
}

QtAppLogStream::~QtAppLogStream()
{
    m_stream.flush();
    if (m_logger)
        m_logger->log(m_level, m_categories, m_buffer);
    killAtLogLineWhenAsked(m_buffer);
}

bool QtAppLogStream::isAccepted(int level, quint64 categories)
{
    QtAppLogger* logger = QtAppDefaultLogger::instance();
    return logger && logger->accepts(level, categories);
}
