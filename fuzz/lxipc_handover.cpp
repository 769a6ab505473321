// What a second vlt (or the browser host) sends the running one's frontend
// server once its frames are cut: the byte message decoded into a key/value
// map and its "incomingDownloads" request read, a list's links in either
// form, and each job's answer as the server writes it back.
#include "fuzzsupport.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "lxipcfeed.h"
#include "lxipcincomingdownloadsserver.h"
#include "qtlxipccompositepart.h"

namespace {
// Takes each job and answers it at once, as a failed one.
class AnsweringProcessor : public AbstractIncomingDownloadsProcessor
{
public:
    AbstractNewDownloadsRequestJob createJob() override { return makeNewDownloadsRequestJob(m_ids); }
    void process(AbstractNewDownloadsRequestJob job) override
    {
        toVariantHash(job.request);
        emit finished(job.id, false, false, AbstractDownloadAbortReason(0), QStringLiteral("no"), job.request.isSilent());
    }

private:
    std::atomic<qint64> m_ids{1};
};
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool cbor = in.byte() & 1;

    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
    root->addPart(LxIpcIncomingDownloadsServer::name(),
                  QSharedPointer<LxIpcIncomingDownloadsServer>::create(QSharedPointer<AnsweringProcessor>::create()),
                  false, false);
    lxipcFeedMessage(root, cbor, in.rest());
    return 0;
}
