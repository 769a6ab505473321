#pragma once

#include <memory>
#include <string>

#include "update/qt/omxserializable.h"

class omxVltBhIpcTask;

// One message to the extension: an answer to a task or one the host starts.
// Derived answers write their own members first, then these.
class omxVltBhIpcTaskResponse : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // The compact JSON text; empty when the serialization fails.
    std::string toJson() const;

    std::string id;
    std::string type;
    bool isResponse = true;
    std::string error;
    std::string result;
};

// An answer to the task that carries only an error name.
std::shared_ptr<omxVltBhIpcTaskResponse> makeErrorResponse(const omxVltBhIpcTask& task, const std::string& error);
