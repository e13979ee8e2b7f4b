#pragma once
// The file a dragged row becomes: where it is fetched to and its type.

#include "platform/ContentType.h"

#include <QUrl>

struct FileInfoURLType {
    QUrl url;
    platform::ContentType type;
};
