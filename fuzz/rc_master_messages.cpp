// What the master server sends an instance: CBOR-encoded LxIpc messages,
// decoded as the connection decodes them and handed to the master-server
// processor of either role (first byte), one after another.
#include <QCborValue>

#include "apprcmasterserverclientlxipcprocessor.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool serverRole = input.byte() & 1;
    const QByteArray messages = input.rest();
    // Without a core module no part reaches the network or the database.
    AppRcMasterServerClientLxIpcProcessor processor(serverRole, nullptr);
    qsizetype at = 0;
    for (int i = 0; i < 16 && at < messages.size(); ++i) {
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(messages.mid(at), &error);
        if (error.error != QCborError::NoError || error.offset <= 0)
            break;
        at += error.offset;
        if (value.isMap())
            processor.processLx(value.toVariant().toHash());
    }
    return 0;
}
