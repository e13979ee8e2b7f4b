#include "quicklook/QLPanel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The size of the preview content.
constexpr int kContentSize = 812;
}  // namespace

QLPanel::QLPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    layout->addWidget(m_title);
    // The page itself comes with the preview's web content; until then the panel holds its place.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("previewPage"));
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    layout->addWidget(page, 1);
    resize(kContentSize, kContentSize);
}

void QLPanel::setTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

QString QLPanel::title() const
{
    return m_title->text();
}

void QLPanel::closeEvent(QCloseEvent* event)
{
    if (willClose)
        willClose();
    QWidget::closeEvent(event);
}
