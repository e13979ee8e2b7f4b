#pragma once
// The toolbar's place for the transfer indicator: 60 pixels wide, holding the indicator only
// while the toolbar model says it shows. Observes the ToolbarModel, which outlives it.
// Main thread only.

#include <QWidget>

class DownloadProgessView;
class DownloadProgessViewModel;
class ToolbarModel;

class DownloadProgessViewContainer : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 60;

    DownloadProgessViewContainer(ToolbarModel* model, DownloadProgessViewModel* progressModel,
                                 QWidget* parent = nullptr);

    DownloadProgessView* progressView() const { return m_view; }

private:
    void showVisibility();

    ToolbarModel* m_model;
    DownloadProgessView* m_view;
};
