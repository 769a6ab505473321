#pragma once

#include "qtabstractlxipcpart.h"

class RcTestMaster;

// The root part of one connection: hands every message to the master.
class RcTestMasterPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit RcTestMasterPart(RcTestMaster* master) : m_master(master) {}
    void processLx(QVariantHash hash) override;
    void send(const QVariantHash& hash) { emit sendLx(hash); }

private:
    RcTestMaster* m_master;
};
