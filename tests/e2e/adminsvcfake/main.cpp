// fakeadminsvc [--folder FOLDER] RECORD_FILE [ANSWER...]: serves until it is
// killed, in FOLDER where given; prints "listening" once it accepts connections.
#include <QCoreApplication>
#include <cstdio>

#include "fakeadminservice.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.first() == QLatin1String("--folder")) {
        args.removeFirst();
        AdminTasksServerPath::setFolder(args.takeFirst());
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: fakeadminsvc [--folder FOLDER] RECORD_FILE [ERROR:EXITCODE...]\n");
        return 2;
    }
    FakeAdminService service(args.takeFirst(), args);
    if (!service.listen()) {
        std::fprintf(stderr, "fakeadminsvc: cannot listen\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
