// A module library built in variants for the loader's tests:
// TEST_LIBRARY_NAME names the variant; TEST_LIBRARY_UID is the uid it offers;
// TEST_LIBRARY_NO_ENTRY leaves the entry out; TEST_LIBRARY_NULL_ENTRY makes it answer null.
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownload.h"

namespace {

class TestLibraryModule : public AbstractDownloadModule
{
public:
    TestLibraryModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent) {}
    QString uniqueId() override { return QStringLiteral(TEST_LIBRARY_UID); }
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl&) const override { return false; }
    // Tells the test which library made the module.
    QString sourceDescription(const QUrl&) override { return QStringLiteral(TEST_LIBRARY_NAME); }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }
};

using TestLibraryEntry = AbstractDownloadModuleStandardEntry<TestLibraryModule>;

} // namespace

#if defined(TEST_LIBRARY_NULL_ENTRY)
extern "C" __attribute__((visibility("default"))) AbstractDownloadModuleEntry* downloadsModuleEntry(int)
{
    return nullptr;
}
#elif !defined(TEST_LIBRARY_NO_ENTRY)
VLT_DOWNLOADS_MODULE_ENTRY(TestLibraryEntry, QStringLiteral(TEST_LIBRARY_UID))
#else
// Something exported, so the library is one, just not a module library.
extern "C" __attribute__((visibility("default"))) int testLibraryWithoutEntry()
{
    return 1;
}
#endif
