#include <QDateTime>
#include "qt/process/qtuserumaskprocess.h"
#include <QProcess>
#include <memory>

#include "app.h"
#include "appcommandline.h"
#include "appenvironment.h"
#include "appunixsignalrelay.h"
#include "fs/qt/qtuserfilemode.h"

namespace {

// Runs before the shared libraries' initializers (Qt's take some time): a
// signal from then on waits in the relay's pipe instead of ending the process.
void installSignalHandlersFirst(int, char**, char**)
{
    // Before any file exists: what the program makes is the user's alone.
    QtUserFileMode::restrictProcess();
    AppUnixSignalRelay::installHandlers();
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const s_installSignalHandlersFirst)(int, char**, char**) =
    installSignalHandlersFirst;

} // namespace

int main(int argc, char** argv)
{
    // Done before main already; kept for a build without the early array.
    QtUserFileMode::restrictProcess();
    AppUnixSignalRelay::installHandlers();
    const QDateTime startTime = QDateTime::currentDateTime();
    {
        // Help, version and usage errors need no display, so no GUI object.
        const AppCommandLine early(AppCommandLine::argumentsOf(argc, argv), false, nullptr, nullptr);
        if (early.endsRun())
            return early.exitCode();
    }
    AppEnvironment::prepareQtVariables();
    AppEnvironment::installMessageHandler();
    auto app = std::make_unique<App>(argc, argv, startTime);
    std::unique_ptr<AppRunResult> result = app->run(nullptr);
    while (result->needsAnotherRun())
        result = app->run(std::move(result));
    if (result->startNewProcess)
        QtUserUmaskProcess::startDetached(result->program, result->arguments);
    const int exitCode = result->exitCode;
    app.reset();
    return exitCode;
}
