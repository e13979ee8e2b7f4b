#pragma once
// The strip of the four categories: Recent, Starred, Shared and Search, equal in width, on
// a faint rounded background. Shows a selection it is given and reports the one clicked.

#include <QList>
#include <QWidget>

namespace menubar {

class MiniTovraSelectorRecentStarredButton;

class MiniTovraSelectorRecentStarred : public QWidget {
    Q_OBJECT

public:
    explicit MiniTovraSelectorRecentStarred(QWidget* parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int selection);
    const QList<MiniTovraSelectorRecentStarredButton*>& buttons() const { return m_buttons; }

signals:
    // A click on a category; the owner of the selection decides.
    void selectionRequested(int id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<MiniTovraSelectorRecentStarredButton*> m_buttons;
    int m_selection = 0;
};

}  // namespace menubar
