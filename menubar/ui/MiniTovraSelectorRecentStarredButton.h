#pragma once
// One category of the popover's selector: its symbol over its title, in the accent colour
// with a 3-point bar at the bottom while it is the selected category.

#include <QAbstractButton>

namespace menubar {

class MiniTovraSelectorRecentStarredButton : public QAbstractButton {
    Q_OBJECT

public:
    MiniTovraSelectorRecentStarredButton(int id, const QString& title, const QString& imagename,
                                         QWidget* parent = nullptr);

    int id() const { return m_id; }
    const QString& imagename() const { return m_imagename; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The colour of symbol, title and bar: the accent while selected, else the text's.
    QColor foreground() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_id;
    QString m_imagename;
    bool m_selected = false;
};

}  // namespace menubar
