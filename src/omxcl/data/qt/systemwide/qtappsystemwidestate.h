#pragma once

#include "tqtsystemwidestate.h"

#include <QtGlobal>

// The application's shared record: the first field always 8, then the state:
// 0 starting, 1 running, 2 shutting down, 3 released.
struct QtAppSystemWideStateInfo
{
    qint32 first = 8;
    qint32 state = 0;
};
static_assert(sizeof(QtAppSystemWideStateInfo) == 8);

class QtAppSystemWideState : public TQtSystemWideState<QtAppSystemWideStateInfo>
{
public:
    enum State { Starting = 0, Running = 1, ShuttingDown = 2, Released = 3 };

    using TQtSystemWideState::TQtSystemWideState;
    ~QtAppSystemWideState() override;

    void initializeState() override;
    // The other name of the same operation.
    void initialize() { initializeState(); }
};
