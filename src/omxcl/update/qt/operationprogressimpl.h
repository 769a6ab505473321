/*
 * Holds progress figures that other code sets directly, and remembers a request to abort. The
 * fields are atomic, so one thread may update them while another reads.
 */
#pragma once

#include "update/qt/toperationprogress.h"

#include <atomic>

// A fixed progress; abort only records that it was asked.
class OperationProgressImpl : public OperationProgress
{
public:
    quint64 minimum() const override { return m_minimum; }
    quint64 maximum() const override { return m_maximum; }
    quint64 value() const override { return m_value; }
    bool abort() override
    {
        // Nothing is stopped here; the working code has to ask isAborted(). The flag is not reset.
        m_aborted = true;
        return true;
    }
    bool isAborted() const { return m_aborted; }

    // Each field is atomic by itself, so a reader may see a new value beside an old maximum.
    std::atomic<quint64> m_minimum{0};
    std::atomic<quint64> m_maximum{0};
    std::atomic<quint64> m_value{0};

private:
    std::atomic<bool> m_aborted{false};
};
