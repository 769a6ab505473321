// The arguments a copy of the switch helper gets from whatever starts the
// previous version's programs, handed on to the current vlt.
#include "forwardedarguments.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> arguments =
        fuzzSplit(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), '\0');
    const QStringList list = forwardedArgumentList(arguments);
    const QString text = forwardedArguments(arguments);
    if (list.size() > arguments.size() || list.contains(QString()) || text.isEmpty() != list.isEmpty())
        __builtin_trap();
    return 0;
}
