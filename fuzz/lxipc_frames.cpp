// The LxIpc transport as a server meets a client: connection header, frames
// (length-prefixed or one endless CBOR array), message decoding and the root
// part's routing behind the handshake gate.
#include <QCoreApplication>

#include "fakelink.h"
#include "fuzzsupport.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"

namespace {
class FramesSinkPart : public QtAbstractLxIpcPart
{
public:
    void processLx(QVariantHash hash) override { count += hash.size(); }
    qsizetype count = 0;
};
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const quint8 mode = in.byte();
    const int headerMode = mode % 3;
    const bool cbor = mode & 0x4;
    // The same bytes in pieces of any size must read alike.
    const int piece = 1 + in.byte();

    auto socket = QSharedPointer<FakeLinkSocket>::create();
    const auto handshake = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, handshake);
    root->addPart(QtLxIpcHandshakePart::name(),
                  QSharedPointer<QtLxIpcHandshakePart>::create(handshake, 1, 1, 0), false, false);
    root->addPart(QStringLiteral("sink"), QSharedPointer<FramesSinkPart>::create(), false, true);
    socket->setConnected(true);
    QtAbstractSocketLxIpc ipc(socket, root, headerMode, cbor);

    const QByteArray bytes = in.rest();
    for (qsizetype at = 0; at < bytes.size() && socket->isConnected(); at += piece)
    {
        socket->device.feed(bytes.mid(at, piece));
        // The gates open through queued calls, as between two event-loop turns.
        QCoreApplication::sendPostedEvents();
    }
    socket->device.takeWritten();
    return 0;
}
