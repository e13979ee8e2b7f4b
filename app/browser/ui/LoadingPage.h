#pragma once
// The page the folder page shows while its listing is on the way: "Loading..." with an
// indeterminate progress indicator on a faint rounded plate, centred on the page.

#include <QWidget>

class LoadingPage : public QWidget {
    Q_OBJECT

public:
    explicit LoadingPage(QWidget* parent = nullptr);
};
