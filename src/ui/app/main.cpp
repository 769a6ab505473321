#include <QDateTime>
#include <QProcess>
#include <memory>

#include "app.h"
#include "appenvironment.h"

int main(int argc, char** argv)
{
    const QDateTime startTime = QDateTime::currentDateTime();
    AppEnvironment::prepareQtVariables();
    AppEnvironment::installMessageHandler();
    auto app = std::make_unique<App>(argc, argv, startTime);
    std::unique_ptr<AppRunResult> result = app->run(nullptr);
    while (result->needsAnotherRun())
        result = app->run(std::move(result));
    if (result->startNewProcess)
        QProcess::startDetached(result->program, result->arguments, QString());
    const int exitCode = result->exitCode;
    app.reset();
    return exitCode;
}
