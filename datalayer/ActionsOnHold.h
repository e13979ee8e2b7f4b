#pragma once
// The kinds of item action the batcher merges, and one action held back because it names
// an item or folder Drive has not created yet.

#include "datalayer/GData.h"

#include <QString>
#include <QUuid>
#include <QVariant>

// The value beside each kind: trash Bool (false puts back), move String (new parent),
// delete Bool, rename String (whole new name), remove Bool, starred Bool.
enum class Actions {
    trash,
    move,
    delete_,  // `delete` is a keyword
    rename,
    remove,
    starred,
};

struct ActionsOnHold {
    QString id;           // a fresh uppercase UUID per held entry; the entry's identity
    GData currentdata;    // the item's record when the action was asked for
    Actions action = Actions::trash;
    QVariant newvalue;

    static ActionsOnHold make(const GData& item, Actions action, const QVariant& value);

    friend bool operator==(const ActionsOnHold& a, const ActionsOnHold& b) { return a.id == b.id; }
};
