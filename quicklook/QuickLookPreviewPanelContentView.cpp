/*
 * Stacks the effect background, the toolbar and the page in a fixed-size widget, lays them out on
 * each resize and keeps the toolbar's title and browser name in step with the model.
 */
#include "quicklook/QuickLookPreviewPanelContentView.h"

#include "quicklook/BrowserDisplayName.h"
#include "quicklook/QuickLookPreviewPanelContentItemModel.h"
#include "quicklook/QuickLookPreviewPanelContentViewWebView.h"
#include "quicklook/QuickLookPreviewPaneltoolbar.h"
#include "quicklook/VisualEffectView.h"

#include <QGraphicsOpacityEffect>
#include <QPainterPath>
#include <QRegion>
#include <utility>

namespace {
// Applies to the whole toolbar, its buttons and title included.
constexpr qreal kToolbarOpacity = 0.7;
constexpr int kPageCornerRadius = 6;
}  // namespace

QuickLookPreviewPanelContentView::QuickLookPreviewPanelContentView(QuickLookPreviewPanelContentItemModel* model,
                                                                   PreviewWebContext context,
                                                                   std::function<void()> actionClose,
                                                                   std::function<void()> actionOpenInBrowser,
                                                                   QWidget* parent)
    : QWidget(parent), m_model(model)
{
    m_background = new VisualEffectView(this);
    m_toolbar = new QuickLookPreviewPaneltoolbar(this);
    m_toolbar->actionClose = std::move(actionClose);
    m_toolbar->actionOpenInBrowser = std::move(actionOpenInBrowser);
    auto* fade = new QGraphicsOpacityEffect(m_toolbar);
    fade->setOpacity(kToolbarOpacity);
    m_toolbar->setGraphicsEffect(fade);
    m_page = new QuickLookPreviewPanelContentViewWebView(model, std::move(context), this);
    // With the page at 800 and the margin at 6, the widget is 812 wide and 28 + 812 = 840 high.
    const int side = kPageSize + 2 * kPageMargin;
    setFixedSize(side, kTopRowHeight + side);
    connect(model, &platform::ObservableModel::changed, this, &QuickLookPreviewPanelContentView::follow);
    // Run once now, so an item already set shows before any change.
    follow();
}

void QuickLookPreviewPanelContentView::follow()
{
    // A QPointer, so a deleted model counts as no item.
    const bool hasItem = m_model && m_model->item();
    m_toolbar->setTitle(hasItem ? m_model->item()->filenameNoExt : QString());
    m_toolbar->setBrowserName(hasItem ? quicklook::browserDisplayName(m_model->item()->browserIdentifier) : QString());
}

void QuickLookPreviewPanelContentView::resizeEvent(QResizeEvent*)
{
    m_background->setGeometry(rect());
    // Lowered so it stays beneath the toolbar and the page.
    m_background->lower();
    // Centres the 24-high toolbar in the 28-high row: y = (28 - 24) / 2 = 2.
    m_toolbar->setGeometry(0, (kTopRowHeight - QuickLookPreviewPaneltoolbar::kHeight) / 2, width(),
                           QuickLookPreviewPaneltoolbar::kHeight);
    const QRect page(kPageMargin, kTopRowHeight + kPageMargin, kPageSize, kPageSize);
    m_page->setGeometry(page);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, kPageSize, kPageSize), kPageCornerRadius, kPageCornerRadius);
    // The mask is in the page's own coordinates, hence the rectangle at 0, 0.
    m_page->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}
