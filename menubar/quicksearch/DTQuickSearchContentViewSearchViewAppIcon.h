#pragma once
// The slot at the end of the search row: a turning arc while a search is outstanding,
// empty otherwise; it keeps its 28 × 28 size either way so the row never moves.

#include <QTimer>
#include <QWidget>

class DTQuickSearchContentViewModel;

class DTQuickSearchContentViewSearchViewAppIcon : public QWidget {
    Q_OBJECT

public:
    explicit DTQuickSearchContentViewSearchViewAppIcon(DTQuickSearchContentViewModel& model, QWidget* parent = nullptr);

    bool isSpinning() const { return m_turn.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelDidChange();

    DTQuickSearchContentViewModel& m_model;
    QTimer m_turn;
    int m_angle = 0;
};
