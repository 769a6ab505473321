// The browser's native-messaging stream on the host's standard input: length
// fields (binary or decimal), message bodies and their URI or Base64 encodings.
#include <QCoreApplication>
#include <sys/mman.h>
#include <unistd.h>

#include "console/consolemessagecodec.h"
#include "console/consolemessagesreceiver.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint flags = in.byte() & (ConsoleMessagesReceiver::UriDecode | ConsoleMessagesReceiver::Base64Decode |
                                    ConsoleMessagesReceiver::DecimalLength);
    const QByteArray stream = in.rest();

    // The codecs undo their own encoding exactly.
    if (ConsoleMessageCodec::uriDecode(ConsoleMessageCodec::uriEncode(stream)) != stream)
        __builtin_trap();
    if (ConsoleMessageCodec::base64Decode(ConsoleMessageCodec::base64Encode(stream)) != stream)
        __builtin_trap();

    // A memory file stands for the pipe: it reads the same and never blocks.
    const int fd = memfd_create("bhstdin", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (!stream.isEmpty() && ::write(fd, stream.constData(), size_t(stream.size())) != stream.size()) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    {
        ConsoleMessagesReceiver receiver(fd);
        bool done = false;
        qsizetype got = 0;
        QObject::connect(&receiver, &ConsoleMessagesReceiver::gotMessage, [&got](const QString& m) { got += m.size(); });
        QObject::connect(&receiver, &ConsoleMessagesReceiver::finished, [&done] { done = true; });
        receiver.enableFlags(flags, true);
        receiver.start();
        // Each message takes one turn of the event loop; the input is finite.
        for (int turn = 0; !done && turn < 100000; ++turn)
            QCoreApplication::sendPostedEvents(&receiver);
        receiver.stop();
    }
    ::close(fd);
    return 0;
}
