// Prints the browser kind of the process that started this one.
#include <cstdio>

#include "app/parentbrowserdetector.h"

int main()
{
    std::printf("%d\n", ParentBrowserDetector::detect());
    return 0;
}
