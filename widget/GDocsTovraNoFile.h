#pragma once
// "No files", centred: the chosen list is empty or could not be read.

#include "widget/WidgetStrings.h"

#include <QCoreApplication>
#include <QLabel>

class GDocsTovraNoFile : public QLabel {
public:
    explicit GDocsTovraNoFile(QWidget* parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(QCoreApplication::translate("DriveTovraWidget", WidgetStrings::kNoFiles));
        setAlignment(Qt::AlignCenter);
        setAccessibleName(text());
    }
};
