#pragma once
// The toolbar's transfer indicator: a cloud over a small bar of the overall transfer
// progress; hovered, the cloud turns into a cross, and a click cancels every transfer. While a
// transfer waits for Drive the bar greys and the tip says so.
// Observes a DownloadProgessViewModel, which outlives it. Main thread only.

#include <QAbstractButton>

class DownloadProgessViewModel;
class QProgressBar;

class DownloadProgessView : public QAbstractButton {
    Q_OBJECT

public:
    // Sizes in pixels.
    static constexpr int kWidth = 30;
    static constexpr int kSymbolHeight = 22;
    static constexpr int kBarSlotHeight = 12;
    static constexpr int kBarHeight = 6;
    static constexpr int kBarRaise = 6;
    // The bar's range: the model's 0 to 1 in these steps.
    static constexpr int kBarMaximum = 1000;

    explicit DownloadProgessView(DownloadProgessViewModel* model, QWidget* parent = nullptr);

    bool isHover() const { return m_isHover; }
    // "xmark" while hovered, "cloud" otherwise.
    QString symbolName() const;
    QProgressBar* bar() const { return m_bar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setHover(bool hover);
    void showValue();

    DownloadProgessViewModel* m_model;
    QProgressBar* m_bar;
    bool m_isHover = false;
};
