#pragma once
// The toolbar's search: the search line when the toolbar has room (or the user opened it),
// else a magnifier button that opens it. Typing is the search model's query; the model's
// query comes back into the line only when it differs, so the caret and undo survive
// typing. The Find command opens the compact form and focuses the line. Main thread only.

#include <QWidget>

class NSSearchFieldFocusable;
class QToolButton;
class SearchModel;
class ToolbarWindowWidthModel;

class ToolbarSearchView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumFieldWidth = 235;

    ToolbarSearchView(SearchModel* searchModel, ToolbarWindowWidthModel* windowSizeModel, QWidget* parent = nullptr);

    NSSearchFieldFocusable* field() const { return m_field; }
    QToolButton* magnifier() const { return m_magnifier; }
    // The line shows: the large form, or the compact one opened.
    bool isFieldShown() const;

private:
    void update();

    SearchModel* m_searchModel;
    ToolbarWindowWidthModel* m_windowSizeModel;
    NSSearchFieldFocusable* m_field;
    QToolButton* m_magnifier;
};
