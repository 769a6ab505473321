#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The process logger writing into a temporary folder for as long as this
// lives, so a test can read back the lines the code under test wrote.
class TestLogCapture
{
public:
    TestLogCapture();
    ~TestLogCapture();
    TestLogCapture(const TestLogCapture&) = delete;
    TestLogCapture& operator=(const TestLogCapture&) = delete;

    QString path() const { return m_dir.path(); }
    // Everything logged so far.
    QString text() const;
    // The same, one entry per non-empty line.
    QStringList lines() const;

private:
    QTemporaryDir m_dir;
};
