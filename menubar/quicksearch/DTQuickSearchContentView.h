#pragma once
// The panel's content: the search row and, while there are results, a divider and the
// result list, over the rounded backdrop. 600 pixels wide; as high as the search row
// without results and 400 pixels with them.

#include <QWidget>

class DTQuickSearchContentViewModel;
class DTQuickSearchContentViewResultsView;
class DTQuickSearchContentViewSearchView;
class VisualEffectBackground;
class QFrame;

class DTQuickSearchContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 600;

    explicit DTQuickSearchContentView(DTQuickSearchContentViewModel& model, QWidget* parent = nullptr);

    DTQuickSearchContentViewSearchView* searchView() const { return m_searchView; }
    DTQuickSearchContentViewResultsView* resultsView() const { return m_resultsView; }
    VisualEffectBackground* background() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelDidChange();

    DTQuickSearchContentViewModel& m_model;
    VisualEffectBackground* m_background = nullptr;
    DTQuickSearchContentViewSearchView* m_searchView = nullptr;
    QFrame* m_divider = nullptr;
    DTQuickSearchContentViewResultsView* m_resultsView = nullptr;
};
