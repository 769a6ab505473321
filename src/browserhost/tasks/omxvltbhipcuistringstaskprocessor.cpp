/*
 * Looks up the menu texts in the installed translations for each task and replies at once.
 */
#include "omxvltbhipcuistringstaskprocessor.h"

#include <QCoreApplication>

#include "messages/omxvltbhipcuistringstaskresponse.h"

omxVltBhIpcUiStringsTaskProcessor::omxVltBhIpcUiStringsTaskProcessor(QObject* parent) : omxVltBhIpcTaskProcessor(parent)
{
}

void omxVltBhIpcUiStringsTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    auto answer = std::make_shared<omxVltBhIpcUiStringsTaskResponse>();
    answer->id = task->id;
    answer->type = task->type;
    answer->isResponse = task->isRequest;
    // The NOOP macro below only marks the literals for the translation tools; the lookup happens
    // here and needs the same "QObject" context. The name is filled in after translation:
    // untranslated, "Download with %1" becomes "Download with VLT".
    const auto text = [](const char* source) {
        return QCoreApplication::translate("QObject", source).arg(QStringLiteral("VLT")).toStdString();
    };
    answer->dllink = text(QT_TRANSLATE_NOOP("QObject", "Download with %1"));
    answer->dlall = text(QT_TRANSLATE_NOOP("QObject", "Download all with %1"));
    answer->dlselected = text(QT_TRANSLATE_NOOP("QObject", "Download selected with %1"));
    answer->dlvideo = text(QT_TRANSLATE_NOOP("QObject", "Download video with %1"));
    answer->dlbyvlt = answer->dllink;
    reply(task, answer);
}
