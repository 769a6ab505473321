/*
 * Serializes the members common to the messages for the extension, renders a message as JSON text
 * and builds error answers from a task.
 */
#include "omxvltbhipctaskresponse.h"

#include <sstream>

#include "omxvltbhipctask.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcTaskResponse::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("id", id) && io.serializeValue("type", type)
        && io.serializeNativeBool("isResponse", isResponse) && io.serializeValue("error", error)
        && io.serializeValue("result", result);
}

std::string omxVltBhIpcTaskResponse::toJson() const
{
    std::ostringstream out;
    // Text written before a failure is dropped, so a caller gets a whole message or an empty
    // string.
    return omxJsonSerializeObject(*this, out, 0) ? out.str() : std::string();
}

std::shared_ptr<omxVltBhIpcTaskResponse> makeErrorResponse(const omxVltBhIpcTask& task, const std::string& error)
{
    auto response = std::make_shared<omxVltBhIpcTaskResponse>();
    // id and type are echoed so that the answer can be matched to its task.
    response->id = task.id;
    response->type = task.type;
    // A task that was not a request yields a message that is not marked as a response.
    response->isResponse = task.isRequest;
    response->error = error;
    return response;
}
