/*
 * Builds the inspector once. A content widget holds a scroll area of image, title, information and
 * restrictions over the quick-actions section. On each model change it either hides the content
 * and clears the image, or pushes the selection's texts, up to three icons and the items into the
 * sections. A missing or deleted model reads as an empty selection.
 */
#include "app/chrome/ui/FileDetailPage.h"

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/FileDetailPageImage.h"
#include "app/chrome/ui/FileDetailPageQuickActionsSection.h"
#include "app/chrome/ui/FileDetailPageSections.h"

#include <QScrollArea>
#include <QVBoxLayout>

FileDetailPage::FileDetailPage(FileDetailPageModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    content_ = new QWidget(this);
    // The inner widget has no parent until setWidget hands it to the scroll area.
    auto* inner = new QWidget;
    image_ = new FileDetailPageImage;
    title_ = new FileDetailPageTitleSection;
    information_ = new FileDetailPageInformationSection;
    restrictions_ = new FileDetailPageRestictionsSection;
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(image_, 0, Qt::AlignHCenter);
    stack->addWidget(title_);
    stack->addWidget(information_);
    stack->addWidget(restrictions_);
    stack->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setWidget(inner);
    // A resizable widget gives the sections the viewport's width, and with no horizontal bar they
    // never scroll sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither layer fills its background, so the page's Base colour shows through the scroll area.
    scroll_->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);

    // The quick-actions section gets a null model when the page has none.
    quickActions_ = new FileDetailPageQuickActionsSection(model_ ? model_->quickactionsModel() : nullptr);

    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(scroll_, 1);
    contentLayout->addWidget(quickActions_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &FileDetailPage::modelDidChange);
    // Run once by hand so a page made with a selection already in place shows it.
    modelDidChange();
}

bool FileDetailPage::isShowingSelection() const
{
    return !content_->isHidden();
}

void FileDetailPage::modelDidChange()
{
    const bool empty = !model_ || model_->items.isEmpty();
    // A transparent pane would still take clicks; a hidden one keeps its strip and takes none.
    content_->setHidden(empty);
    if (empty) {
        image_->setIcons({});
        return;
    }
    // Counted only for a non-empty selection; clearing the selection is not a read.
    ++selectionReads_;
    title_->setTexts(model_->itemsCountText(), model_->kindSummaryText());
    QList<QIcon> icons;
    for (const KQProviderItem& item : std::as_const(model_->items)) {
        // The loop stops at three icons and skips null ones, so a later item can fill a gap. For
        // example, items A (no icon), B, C and D give the icons of B, C and D.
        if (icons.size() == 3)
            break;
        const QIcon icon = FileDetailPageModel::image(item.contentImageType());
        if (!icon.isNull())
            icons << icon;
    }
    image_->setIcons(std::move(icons));
    information_->setItems(model_->items);
    restrictions_->setItems(model_->items);
}
