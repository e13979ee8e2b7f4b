#pragma once
// The main window's title: follows "KQUpdateWindowTitle" (a string object is the title; no
// object or any other object gives the default title). The program keeps one for its whole
// run, so a main window made again shows the title the last one had. Main thread only.

#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QString>

class WindowTitleModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit WindowTitleModel(QObject* parent = nullptr);
    ~WindowTitleModel() override;

    QString windowTitle;

    static QString defaultTitle();  // "Drive Tovra"

private:
    platform::NotificationCenter::Token m_observer = 0;
};
