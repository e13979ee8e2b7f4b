/*
 * Gives a file's extension: the text after the name's last dot; folders, Google types, and leading
 * or trailing dots give none.
 */
#include "tools/fakedrive/FakeFile.h"

namespace fakedrive {

QString FakeFile::fileExtension() const
{
    if (isFolder() || isGoogleType())
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

}  // namespace fakedrive
