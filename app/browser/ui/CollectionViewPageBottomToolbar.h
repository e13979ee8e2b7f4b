#pragma once
// The 32-pixel bar along the bottom of the folder page: a divider and the status line,
// drawn at 70 % over the control background. It reads the line's text again whenever the
// status bar model announces; screen readers hear the same text.

#include <QPointer>
#include <QWidget>

class StatusBarModel;

class CollectionViewPageBottomToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 32;
    static constexpr qreal contentOpacity = 0.7;

    explicit CollectionViewPageBottomToolbar(StatusBarModel* model, QWidget* parent = nullptr);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void statusDidChange();

    QPointer<StatusBarModel> m_model;
    QString m_text;
};
