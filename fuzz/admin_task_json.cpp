// The admin-task messages: a task as the admin service reads it, a result as
// the program reads it.
#include <sstream>

#include "fuzzsupport.h"
#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "update/qt/omxjsonserializeobject.h"

namespace {

// A message that reads is written back and reads again to the same text.
template <typename Message>
void adminMessageRoundTrip(const std::string& text)
{
    Message message;
    if (!message.fromJson(text))
        return;
    std::ostringstream out;
    if (!omxJsonSerializeObject(message, out, 0))
        __builtin_trap();
    Message back;
    std::ostringstream again;
    if (!back.fromJson(out.str()) || !omxJsonSerializeObject(back, again, 0) || again.str() != out.str())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    adminMessageRoundTrip<AdminTask>(text);
    adminMessageRoundTrip<AdminTaskResult>(text);
    return 0;
}
