// The first form of the widget's entry view: as many rows as the family holds, the names as
// Drive gives them, and the texts without an account or without files.

#include "widget/DriveTovraWidgetEntryView.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using platform::widgetkit::WidgetFamily;

namespace {

KQProviderItem item(const QString& name)
{
    GData data;
    data.identifier = "id-" + name;
    data.filename = name;
    data.mimeType = "text/plain";
    return KQProviderItem(data);
}

// The texts of the view, as a screen reader reads them, top to bottom.
QStringList texts(const QWidget& view)
{
    QStringList read;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            read << label->text();
    }
    return read;
}

TEST(DriveTovraWidgetEntryViewTest, ShowsWhatTheFamilyHoldsOrWhyThereIsNothing)
{
    QList<KQProviderItem> ten;
    QStringList names;
    for (int i = 1; i <= 10; ++i) {
        names << QString("file %1").arg(i);
        ten << item(names.last());
    }
    struct Row {
        const char* name;
        std::optional<QList<KQProviderItem>> data;
        WidgetFamily family;
        QStringList expected;
    };
    const std::vector<Row> rows{
        {"no account", std::nullopt, WidgetFamily::systemMedium, {"No user available"}},
        {"no files", QList<KQProviderItem>(), WidgetFamily::systemLarge, {"No files"}},
        {"ten files, medium: the first three", ten, WidgetFamily::systemMedium, names.mid(0, 3)},
        {"ten files, large: the first seven", ten, WidgetFamily::systemLarge, names.mid(0, 7)},
        {"two files, large", ten.mid(0, 2), WidgetFamily::systemLarge, names.mid(0, 2)},
        {"a name that looks like markup", QList<KQProviderItem>{item("<b>bold</b>")}, WidgetFamily::systemMedium,
         {"<b>bold</b>"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DriveTovraWidgetEntryView view(SimpleEntry(QDateTime::currentDateTimeUtc(), ConfigurationIntent(), row.data),
                                       row.family);
        view.resize(widgetFamilySize(row.family));
        EXPECT_EQ(texts(view), row.expected);
        for (const QLabel* label : view.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), label->text().isEmpty() ? label->textFormat() : Qt::PlainText)
                << label->text().toStdString();
    }
}

}  // namespace
