// Stands in for an installation's vlt: appends its arguments, one block per
// start, to the file named by VLT_E2E_RECORD; "--linger" keeps it running.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("VLT_E2E_RECORD");
    if (record) {
        if (FILE* out = std::fopen(record, "a")) {
            std::fprintf(out, "start uid=%u\n", static_cast<unsigned>(getuid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "[%s]\n", argv[i]);
            std::fclose(out);
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "--linger") == 0)
        sleep(30);
    return 0;
}
