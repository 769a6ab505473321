// What an engine sends a user interface's record mirrors: byte messages, as
// the framing hands them on, decoded (QDataStream or CBOR) and taken by the
// persistent and run-time mirrors: snapshots whole or in batches, in any
// order, cut, refused and asked for again, and the events between them.
#include <QCoreApplication>

#include "fakelink.h"
#include "fuzzsupport.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "lxipcdownloadsinfosclient.h"
#include "lxipcdownloadsruntimeinfosclient.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipccompositepart.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool cbor = in.byte() & 1;

    const auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    const auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
    const auto infosClient = QSharedPointer<LxIpcDownloadsInfosClient>::create(infos);
    const auto runTimeClient = QSharedPointer<LxIpcDownloadsRunTimeInfosClient>::create(runTime);
    root->addPart(LxIpcDownloadsInfosClient::name(), infosClient, false, false);
    root->addPart(LxIpcDownloadsRunTimeInfosClient::name(), runTimeClient, false, false);

    auto socket = QSharedPointer<FakeLinkSocket>::create();
    socket->setConnected(true);
    QtAbstractSocketLxIpc ipc(socket, root, 0, cbor);
    QCoreApplication::sendPostedEvents();
    // Messages of a two-byte length each, so one input is a run of them.
    while (!in.atEnd()) {
        const size_t length = size_t(in.byte()) << 8 | in.byte();
        ipc.onReceived(in.take(length));
        QCoreApplication::sendPostedEvents();
    }
    // A connection cut in the middle of whatever came.
    socket->setConnected(false);
    QCoreApplication::sendPostedEvents();
    socket->device.takeWritten();
    return 0;
}
