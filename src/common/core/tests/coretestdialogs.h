#pragma once

#include <QList>
#include <QString>

#include "appmessagedialogs.h"

// Answers the core's questions from a list and records each one asked; with
// no answer left it takes the default button, as a headless start does.
class CoreTestDialogs : public AppMessageDialogs
{
public:
    struct Question
    {
        Icon icon;
        QString title;
        QString text;
        int buttons;
        Button defaultButton;
    };

    QList<Button> answers;
    QList<Question> asked;

    Button ask(Icon icon, const QString& title, const QString& text, int buttons, Button defaultButton) override
    {
        asked.append({icon, title, text, buttons, defaultButton});
        return answers.isEmpty() ? defaultButton : answers.takeFirst();
    }
};
