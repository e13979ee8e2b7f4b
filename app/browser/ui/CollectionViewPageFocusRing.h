#pragma once
// The ring around the folder page while a drag targets it: a 3-pixel inner stroke of the
// highlight colour at half strength, above both views and transparent for the mouse, so the
// drop still reaches the view below.

#include <QPointer>
#include <QWidget>

class CollectionViewPageModel;

class CollectionViewPageFocusRing : public QWidget {
    Q_OBJECT

public:
    explicit CollectionViewPageFocusRing(CollectionViewPageModel* pageModel, QWidget* parent = nullptr);

    static constexpr int kLineWidth = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelDidChange();

    QPointer<CollectionViewPageModel> m_pageModel;
};
