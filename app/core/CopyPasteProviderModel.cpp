/*
 * Builds the copy marker, a QMimeData offering a single format with empty bytes.
 * writeCopyMarkerToPasteboard puts a fresh marker on the system clipboard.
 * isCopyMarkerOnPasteboard checks for that format through the platform pasteboard.
 */
#include "app/core/CopyPasteProviderModel.h"

#include "app/core/Pasteboard.h"
#include "app/shared/AppStrings.h"

#include <QClipboard>
#include <QGuiApplication>

CopyPasteProviderModel::CopyPasteProviderModel()
{
    setData(markerType(), QByteArray());
}

QString CopyPasteProviderModel::markerType()
{
    return QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType);
}

void writeCopyMarkerToPasteboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(new CopyPasteProviderModel);  // the clipboard takes ownership
}

bool isCopyMarkerOnPasteboard()
{
    return platform::Pasteboard::contains(CopyPasteProviderModel::markerType());
}
