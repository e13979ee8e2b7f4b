/*
 * Builds a loading page: a busy indicator above the loading text, both on a rounded translucent
 * plate. Stretches above and below keep the plate centred in the page.
 */
#include "app/browser/ui/LoadingPage.h"

#include "app/chrome/ChromeTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr double kPlateOpacity = 0.1;
constexpr double kPlateRadius = 8;
constexpr int kPadding = 16;

// The rounded plate behind the indicator, in the text colour at low opacity.
class Plate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor primary = palette().color(QPalette::WindowText);
        // The text colour at 10% opacity keeps the plate in step with the palette.
        primary.setAlphaF(kPlateOpacity);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), kPlateRadius, kPlateRadius);
        painter.fillPath(plate, primary);
    }
};

}  // namespace

LoadingPage::LoadingPage(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* plate = new Plate(this);
    auto* indicator = new QProgressBar(plate);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(160);
    auto* title = new QLabel(QString::fromUtf8(ChromeTexts::kLoading), plate);
    title->setAlignment(Qt::AlignCenter);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    plateLayout->addWidget(indicator, 0, Qt::AlignCenter);
    plateLayout->addWidget(title, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below centre the plate vertically; AlignCenter centres it across
    // at its size hint.
    layout->addStretch();
    layout->addWidget(plate, 0, Qt::AlignCenter);
    layout->addStretch();
}
