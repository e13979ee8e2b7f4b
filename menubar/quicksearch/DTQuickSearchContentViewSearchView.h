/*
 * Declares the search row widget, which parents its text field and spinner slot and exposes both
 * for callers that need them directly.
 */
#pragma once
// The search row: magnifying glass, field and spinner slot, 12 pixels in from every edge.

#include <QWidget>

class DTQuickSearchContentViewModel;
class DTQuickSearchContentViewSearchTextField;
class DTQuickSearchContentViewSearchViewAppIcon;

class DTQuickSearchContentViewSearchView : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int slot = 28;
    // 52 pixels: the 28-pixel slot that the icons and the field share, plus the padding above and
    // below.
    static constexpr int rowHeight = padding + slot + padding;

    explicit DTQuickSearchContentViewSearchView(DTQuickSearchContentViewModel& model, QWidget* parent = nullptr);

    DTQuickSearchContentViewSearchTextField* textField() const { return m_field; }
    DTQuickSearchContentViewSearchViewAppIcon* appIcon() const { return m_appIcon; }

private:
    DTQuickSearchContentViewSearchTextField* m_field = nullptr;
    DTQuickSearchContentViewSearchViewAppIcon* m_appIcon = nullptr;
};
