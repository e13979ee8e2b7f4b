#pragma once
// "No user available", centred: no account is signed in.

#include "widget/WidgetStrings.h"

#include <QCoreApplication>
#include <QLabel>

class GDocsTovraNoUser : public QLabel {
public:
    explicit GDocsTovraNoUser(QWidget* parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(QCoreApplication::translate("DriveTovraWidget", WidgetStrings::kNoUser));
        setAlignment(Qt::AlignCenter);
        setAccessibleName(text());
    }
};
