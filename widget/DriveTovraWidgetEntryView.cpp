#include "widget/DriveTovraWidgetEntryView.h"

#include "widget/WidgetStrings.h"

#include "app/shared/IconDocumentBuilder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kLightBackground(243, 243, 248);

// One file: its icon and its name, on a rounded white row.
class Row : public QWidget {
public:
    Row(const KQProviderItem& item, int height, QWidget* parent) : QWidget(parent)
    {
        setMaximumHeight(height);
        setMinimumHeight(height);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(20, 0, 8, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(this);
        icon->setFixedSize(30, 30);
        icon->setPixmap(IconDocumentBuilder::shared().icon(item.contentImageType()).pixmap(30, 30));
        layout->addWidget(icon);
        // Drive names are plain text, whatever they look like.
        auto* name = new QLabel(this);
        name->setTextFormat(Qt::PlainText);
        name->setText(item.filenameNoExt);
        QFont font = name->font();
        font.setWeight(QFont::Medium);
        name->setFont(font);
        name->setAccessibleName(item.filenameNoExt);
        layout->addWidget(name, 1);
        setAccessibleName(item.filenameNoExt);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, Qt::white);
    }
};

QLabel* centredText(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QCoreApplication::translate("DriveTovraWidget", text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(label->text());
    return label;
}

}  // namespace

DriveTovraWidgetEntryView::DriveTovraWidgetEntryView(SimpleEntry entry_, platform::widgetkit::WidgetFamily family_,
                                                     QWidget* parent)
    : QWidget(parent), entry(std::move(entry_)), family(family_)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    if (!entry.data) {
        layout->addWidget(centredText(WidgetStrings::kNoUser, this));
        return;
    }
    if (entry.data->isEmpty()) {
        layout->addWidget(centredText(WidgetStrings::kNoFiles, this));
        return;
    }
    const int shown = std::min<int>(int(entry.data->size()), maxItem(family));
    for (int index = 0; index < shown; ++index)
        layout->addWidget(new Row(entry.data->at(index), cellHeight(family), this));
    // The rows sit at the top.
    if (shown < maxItem(family))
        layout->addStretch(1);
}

int DriveTovraWidgetEntryView::maxItem(platform::widgetkit::WidgetFamily family_)
{
    return family_ == platform::widgetkit::WidgetFamily::systemLarge ? 7 : 3;
}

int DriveTovraWidgetEntryView::cellHeight(platform::widgetkit::WidgetFamily family_)
{
    return family_ == platform::widgetkit::WidgetFamily::systemLarge ? 45 : 46;
}

void DriveTovraWidgetEntryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kLightBackground);
}
