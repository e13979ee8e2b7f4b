#pragma once
// The copy marker: clipboard contents that offer one type and no data, so that Paste in the
// folder page is offered while a copy of Drive items is pending. The items themselves stay in
// the account's copy buffer; the marker's data are never read. Main thread only, with a
// QGuiApplication.

#include <QMimeData>

class CopyPasteProviderModel : public QMimeData {
    Q_OBJECT

public:
    CopyPasteProviderModel();

    static QString markerType();
};

// Replaces the clipboard's contents with a new marker.
void writeCopyMarkerToPasteboard();
// Whether the clipboard holds a marker, ours or another program's.
bool isCopyMarkerOnPasteboard();
