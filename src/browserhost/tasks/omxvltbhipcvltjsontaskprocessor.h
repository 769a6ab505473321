#pragma once

#include <QSharedPointer>
#include <memory>

#include "omxvltbhipctaskprocessor.h"

class AbstractJsonRequestsManager;

// Relays JSON requests and responses between the main program and the
// extension; answers cookie queries itself for extensions below API level 2.
class omxVltBhIpcVltJsonTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcVltJsonTaskProcessor(QSharedPointer<AbstractJsonRequestsManager> manager,
                                    std::shared_ptr<int> extensionApiVersion, QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

    // A decimal signed 64-bit number and nothing else.
    static bool parseId(const std::string& text, qint64& id);

public slots:
    void onJsonReceived(qint64 id, const QString& json, bool isRequest);

private:
    QSharedPointer<AbstractJsonRequestsManager> m_manager;
    std::shared_ptr<int> m_extensionApiVersion;
};
