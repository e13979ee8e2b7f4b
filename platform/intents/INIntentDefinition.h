#pragma once
// What the system shows of an intent when a user configures it: its title and its
// parameters, each by the name it is stored under and the label it is shown with, in the
// order they are shown. Written once per intent, beside the intent's class.

#include <QList>
#include <QString>

namespace platform::intents {

struct INParameterDefinition {
    QString name;
    QString title;
};

struct INIntentDefinition {
    QString title;
    QList<INParameterDefinition> parameters;
};

}  // namespace platform::intents
