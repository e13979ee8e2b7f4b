#pragma once
// One title and value row of the inspector's Information and Restrictions blocks, above a
// divider. Both texts are shown as plain text on one line, elided when too long.

#include <QLabel>
#include <QWidget>

// A one-line plain-text label that elides its text to its width instead of widening.
class ElidedTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedTextLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
};

class FileDetailPageInfoBlock : public QWidget {
    Q_OBJECT

public:
    FileDetailPageInfoBlock(const QString& title, const QString& value, QWidget* parent = nullptr);

    const QString& title() const { return title_->fullText(); }
    const QString& value() const { return value_->fullText(); }

private:
    ElidedTextLabel* title_;
    ElidedTextLabel* value_;
};
