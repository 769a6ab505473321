/*
 * Sets out how an owner follows a module: it calls initialize, waits for initializeRunning with
 * running false, then reads the outcome from the getters. QtAbstractComplexModule chains its
 * sub-modules this way.
 */
#pragma once

#include <QObject>
#include "abstracterror.h"

// A module: one asynchronous operation, initialize(true) to start and
// initialize(false) to stop, reported by initializeRunning(running, initializing).
class QtAbstractModule : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractModule(QObject* parent = nullptr);

    // True asks about the start, false about the stop.
    bool initFailed(bool init) const;
    bool needExit() const { return m_needExit; }
    bool needRestart() const { return m_needRestart; }
    bool abortedByUser() const { return m_abortedByUser; }
    bool isUnsupportedDeviceError() const { return m_unsupportedDeviceError; }
    bool isInitializeRunning() const { return m_initializeRunning; }
    AbstractError error() const { return m_error; }

public slots:
    virtual void initialize(bool init) = 0;

signals:
    void initializeRunning(bool running, bool initializing);

protected:
    void setInitializeRunning(bool running, bool initializing);
    // With stopRunning the run also ends and is signalled; without it the subclass still has to
    // call setInitializeRunning(false, init).
    void setInitFailed(bool init, const AbstractError& error, bool stopRunning);

    bool m_initFailed = false;
    bool m_deinitFailed = false;
    bool m_needExit = false;
    bool m_abortedByUser = false;
    bool m_needRestart = false;
    bool m_initializeRunning = false;
    // Shared by both operations: a failed stop replaces the error of a failed start.
    AbstractError m_error;
    bool m_unsupportedDeviceError = false;
};
