#pragma once
// Makes a view that lies over a page either see-through for the pointer or, while modal, a
// wall: an invisible layer over its whole frame swallows clicks, scrolls and hovers meant
// for the page underneath. Views that carry it derive from it and put their content in it.

#include <QWidget>

class ErrorViewPageModalModifier : public QWidget {
    Q_OBJECT

public:
    explicit ErrorViewPageModalModifier(QWidget* parent = nullptr);

    bool isModal() const { return isModal_; }
    void setIsModal(bool modal);

protected:
    bool event(QEvent* event) override;

private:
    bool isModal_ = false;
};
