/*
 * Builds the inspector's row of quick-action buttons from the quick-action model and the shared
 * folder state, and keeps the row current by rebuilding it on each change notice of the model.
 * Each button draws a theme symbol over a wrapped label in a fixed-width column. Each also carries
 * its own base opacity as a widget property, which the enabled modifier halves when the action is
 * unavailable. A rebuild either retitles and re-enables the four existing buttons in place, when
 * the folder form is unchanged, or tears the row down and makes it anew. Button actions hold a
 * guarded pointer to the model, so they do nothing once it is gone.
 */
#include "app/chrome/ui/FileDetailPageQuickActionsSection.h"

#include "app/chrome/QuickActionsModel.h"
#include "app/core/GeneralModel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Fixed column width of every button; label wrapping and the size hints are both measured against
// it.
constexpr int kButtonWidth = 60;
constexpr int kSymbolHeight = 18;
constexpr int kTextGap = 6;
// Base opacities stored on each button through kOpacityProperty; a disabled button shows half, so
// 0.3 for plain ones and 0.4 for the red Delete.
constexpr double kButtonOpacity = 0.6;
constexpr double kDeleteOpacity = 0.8;

// Desktop icon-theme stand-ins for the symbols, with a style icon when the theme has none.
QIcon symbol(const QString& imagename, const QWidget* widget)
{
    struct Stand {
        const char* symbol;
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    static const Stand stands[] = {
        {"arrowshape.turn.up.backward", "edit-undo", QStyle::SP_ArrowBack},
        {"trash", "user-trash", QStyle::SP_TrashIcon},
        {"square.and.arrow.down", "document-save", QStyle::SP_DialogSaveButton},
        {"ellipsis.circle", "view-more", QStyle::SP_FileDialogDetailedView},
        {"square.on.square", "edit-copy", QStyle::SP_FileDialogNewFolder},
    };
    // A name missing from the table gives a null icon, and because the buttons test isNull they
    // then look it up again on every paint.
    for (const Stand& stand : stands)
        if (imagename == QLatin1String(stand.symbol))
            return QIcon::fromTheme(QLatin1String(stand.themeName), widget->style()->standardIcon(stand.fallback));
    return QIcon();
}

QFont labelFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(11);
    return font;
}

QSize labelSize(const QWidget* widget, const QString& label)
{
    // Measures the label wrapped inside the 60-wide column; the 1000 height only bounds the
    // measurement.
    const QRect text = QFontMetrics(labelFont(widget))
                           .boundingRect(QRect(0, 0, kButtonWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, label);
    // Reserves at least two text lines so one-line and two-line labels give buttons of equal
    // height: with a line height of 13, a one-line label still gives 18 + 6 + 26 = 50.
    return QSize(kButtonWidth, kSymbolHeight + kTextGap + std::max(text.height(), 2 * QFontMetrics(labelFont(widget)).height()));
}

// The icon is the caller's: the style's stand-in is read from image files each time it is
// asked for, too slow for every paint.
void paintLabel(QWidget* widget, const QIcon& icon, const QString& label, const QColor& colour)
{
    QPainter painter(widget);
    // The symbol is centred in an 18-high strip at the top, and the label wraps below it after the
    // 6 gap; both span the full widget width.
    const QRect symbolRect(0, 0, widget->width(), kSymbolHeight);
    icon.paint(&painter, symbolRect, Qt::AlignCenter);
    painter.setFont(labelFont(widget));
    painter.setPen(colour);
    painter.drawText(QRect(0, kSymbolHeight + kTextGap, widget->width(), widget->height() - kSymbolHeight - kTextGap),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
}

// Own opacity of a button: kept on the widget so the modifier can halve it.
constexpr const char* kOpacityProperty = "quickActionOpacity";

}  // namespace

void QuickActionsEnabledModifier::apply(QWidget* button, bool isEnabled, double opacity)
{
    // Reuses an opacity effect already on the button so that repeated calls from rebuild do not
    // stack effects; any other kind of effect is replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(isEnabled ? opacity : opacity * 0.5);
    // Disabling also stops clicks; the opacity alone only changes the look.
    button->setEnabled(isEnabled);
}

FileDetailPageQuickActionsSectionButton::FileDetailPageQuickActionsSectionButton(const QString& imagename,
                                                                                 const QString& label,
                                                                                 std::function<void()> action,
                                                                                 QWidget* parent)
    : QAbstractButton(parent), imagename_(imagename)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setFixedWidth(kButtonWidth);
    setCursor(Qt::ArrowCursor);
    // Read back by rebuild to hand to QuickActionsEnabledModifier, so the enabled state can be
    // reapplied without knowing the button's class.
    setProperty(kOpacityProperty, kButtonOpacity);
    // The action is moved into the slot; an empty function makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QSize FileDetailPageQuickActionsSectionButton::sizeHint() const
{
    return labelSize(this, text());
}

void FileDetailPageQuickActionsSectionButton::paintEvent(QPaintEvent*)
{
    if (symbol_.isNull())
        symbol_ = symbol(imagename_, this);
    paintLabel(this, symbol_, text(), palette().color(foregroundRole()));
}

void FileDetailPageQuickActionsSectionButton::changeEvent(QEvent* event)
{
    // Clearing the cached icon makes the next paint look the symbol up again under the new style
    // or icon theme.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange)
        symbol_ = QIcon();
    QAbstractButton::changeEvent(event);
}

FileDetailPageQuickActionsSectionButtonDelete::FileDetailPageQuickActionsSectionButtonDelete(
    const QString& imagename, const QString& label, std::function<void()> action, QWidget* parent)
    : FileDetailPageQuickActionsSectionButton(imagename, label, std::move(action), parent)
{
    // Both text roles are set to red so that foregroundRole yields red whichever of the two the
    // button resolves to.
    QPalette red = palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    red.setColor(QPalette::WindowText, Qt::red);
    setPalette(red);
    setProperty(kOpacityProperty, kDeleteOpacity);
}

FileDetailPageQuickActionsSectionMenuButton::FileDetailPageQuickActionsSectionMenuButton(const QString& imagename,
                                                                                         const QString& label,
                                                                                         QuickActionsModel* model,
                                                                                         QWidget* parent)
    : QToolButton(parent), imagename_(imagename)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setFixedWidth(kButtonWidth);
    setProperty(kOpacityProperty, kButtonOpacity);
    // InstantPopup opens the menu on press, with no separate arrow area.
    setPopupMode(QToolButton::InstantPopup);
    // The menu is parented to the button and kept for its lifetime; setMenuItems only swaps its
    // entries.
    setMenu(new QMenu(this));
    setMenuItems(model);
}

void FileDetailPageQuickActionsSectionMenuButton::setMenuItems(QuickActionsModel* model)
{
    // Old entries go first, so a null model leaves an empty menu.
    menu()->clear();
    if (!model)
        return;
    for (const QuickActionsExportMenuItem& item : std::as_const(model->exportMenuItems)) {
        QAction* entry = menu()->addAction(item.title);
        // Each entry captures its item's action and MIME type by value, so it no longer depends on
        // the model's list once built.
        connect(entry, &QAction::triggered, this, [action = item.action, mimeType = item.mimeType] {
            if (action)
                action(mimeType);
        });
    }
}

QSize FileDetailPageQuickActionsSectionMenuButton::sizeHint() const
{
    return labelSize(this, text());
}

void FileDetailPageQuickActionsSectionMenuButton::paintEvent(QPaintEvent*)
{
    if (symbol_.isNull())
        symbol_ = symbol(imagename_, this);
    paintLabel(this, symbol_, text(), palette().color(foregroundRole()));
}

void FileDetailPageQuickActionsSectionMenuButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange)
        symbol_ = QIcon();
    QToolButton::changeEvent(event);
}

FileDetailPageQuickActionsSection::FileDetailPageQuickActionsSection(QuickActionsModel* model, QWidget* parent)
    : QWidget(parent), model_(model), row_(new QHBoxLayout)
{
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(24);
    // row_ was created without a parent; adding it to this layout gives it an owner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addLayout(row_);
    // Without a model the section is built once, empty, and never updates.
    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &FileDetailPageQuickActionsSection::rebuild);
    rebuild();
}

QList<QAbstractButton*> FileDetailPageQuickActionsSection::buttons() const
{
    QList<QAbstractButton*> list;
    for (int index = 0; index < row_->count(); ++index)
        if (auto* button = qobject_cast<QAbstractButton*>(row_->itemAt(index)->widget()))
            list << button;
    return list;
}

void FileDetailPageQuickActionsSection::rebuild()
{
    QuickActionsModel* current = model_;
    GeneralModel& place = GeneralModel::shared();
    // Form records which button set is shown: none without a model, otherwise trash,
    // shared-with-me or other from the shared folder state, tested in that order.
    const Form form = !current                   ? Form::none
                      : place.isTrashFolder()        ? Form::trash
                      : place.isSharedWithMeFolder() ? Form::sharedWithMe
                                                     : Form::other;
    // The same buttons take the new titles and states: a selection change of a large folder
    // should not make and destroy widgets.
    if (form == form_ && (form == Form::other || form == Form::sharedWithMe)) {
        // Only the non-trash forms have four buttons, namely download, export, duplicate, then
        // trash or remove; any other count falls through to a full rebuild.
        const QList<QAbstractButton*> shown = buttons();
        if (shown.size() == 4) {
            // Same titles and flags as the full build below, so an in-place update and a fresh row
            // look alike.
            const QString titles[] = {current->downloadTitle, current->exportTitle, current->duplicateTitle,
                                      form == Form::sharedWithMe ? current->removeTitle : current->trashTitle};
            const bool enabled[] = {current->isDownloadPDFEnabled, current->isExportEnabled,
                                    current->isDuplicateEnabled, current->isTrashEnabled};
            for (int index = 0; index < 4; ++index) {
                QAbstractButton* button = shown.at(index);
                // Text and geometry are touched only when the title differs, so an unchanged title
                // causes no relayout.
                if (button->text() != titles[index]) {
                    button->setText(titles[index]);
                    button->setToolTip(titles[index]);
                    button->setAccessibleName(titles[index]);
                    button->updateGeometry();
                }
                QuickActionsEnabledModifier::apply(button, enabled[index], button->property(kOpacityProperty).toDouble());
            }
            // Index 1 is the export button; its menu is refilled for the new selection.
            if (auto* menuButton = qobject_cast<FileDetailPageQuickActionsSectionMenuButton*>(shown.at(1)))
                menuButton->setMenuItems(current);
            return;
        }
    }
    // Recorded before the teardown, so the next rebuild with the same form can take the in-place
    // path.
    form_ = form;
    // Removes the buttons and both stretches; hide takes each widget off screen at once, and
    // deleteLater defers destruction to the event loop, so a button is not destroyed inside a call
    // it started.
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QuickActionsModel* model = model_;
    if (!model)
        return;
    // Guarded pointer: once the model is destroyed, each button action becomes a no-op.
    QPointer<QuickActionsModel> target = model;
    // send turns a model member function into a click action bound to the guarded model.
    auto send = [target](void (QuickActionsModel::*action)()) {
        return [target, action] {
            if (target)
                (target.data()->*action)();
        };
    };
    GeneralModel& general = GeneralModel::shared();
    // Stretches on both sides centre the buttons; buttons() skips them because they hold no
    // widget.
    row_->addStretch(1);
    auto add = [this](QWidget* button, std::optional<bool> isEnabled) {
        const double opacity = button->property(kOpacityProperty).toDouble();
        // With a flag, the button starts enabled or dimmed; without one, as for the Trash buttons,
        // it gets a fresh effect at its own opacity and stays enabled.
        if (isEnabled) {
            QuickActionsEnabledModifier::apply(button, *isEnabled, opacity);
        } else {
            auto* effect = new QGraphicsOpacityEffect(button);
            effect->setOpacity(opacity);
            button->setGraphicsEffect(effect);
        }
        row_->addWidget(button, 0, Qt::AlignTop);
    };
    if (general.isTrashFolder()) {
        add(new FileDetailPageQuickActionsSectionButton(QStringLiteral("arrowshape.turn.up.backward"),
                                                        model->putbackTitle, send(&QuickActionsModel::putBack)),
            std::nullopt);
        add(new FileDetailPageQuickActionsSectionButtonDelete(QStringLiteral("trash"), model->deleteTitle,
                                                              send(&QuickActionsModel::deleteDocs)),
            std::nullopt);
    } else {
        add(new FileDetailPageQuickActionsSectionButton(QStringLiteral("square.and.arrow.down"), model->downloadTitle,
                                                        send(&QuickActionsModel::downloadDocs)),
            model->isDownloadPDFEnabled);
        add(new FileDetailPageQuickActionsSectionMenuButton(QStringLiteral("ellipsis.circle"), model->exportTitle, model),
            model->isExportEnabled);
        add(new FileDetailPageQuickActionsSectionButton(QStringLiteral("square.on.square"), model->duplicateTitle,
                                                        send(&QuickActionsModel::duplicateDocs)),
            model->isDuplicateEnabled);
        if (general.isSharedWithMeFolder())
            add(new FileDetailPageQuickActionsSectionButton(QStringLiteral("trash"), model->removeTitle,
                                                            send(&QuickActionsModel::removeFromSharedFolder)),
                model->isTrashEnabled);
        else
            add(new FileDetailPageQuickActionsSectionButton(QStringLiteral("trash"), model->trashTitle,
                                                            send(&QuickActionsModel::sendToTrashDocs)),
                model->isTrashEnabled);
    }
    row_->addStretch(1);
}
