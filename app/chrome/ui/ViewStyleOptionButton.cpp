/*
 * Builds both forms of the view-style switch from the toolbar model's option list: a row of
 * exclusive checkable buttons, and a menu button with one entry per option. Both forms write the
 * chosen index to the model. update() runs on each change of the toolbar model or the width model.
 * It syncs the checked button and the compact icon to the selected option and shows one form, as
 * the width model decides.
 */
#include "app/chrome/ui/ViewStyleOptionButton.h"

#include "app/chrome/ToolbarModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/shared/ChromeArtwork.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

ViewStyleOptionButton::ViewStyleOptionButton(ToolbarModel* model, ToolbarWindowWidthModel* windowSizeModel,
                                             QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_windowSizeModel(windowSizeModel),
      m_large(new QWidget(this)),
      m_largeButtons(new QButtonGroup(this)),
      m_small(new QToolButton(this)),
      m_smallMenu(new QMenu(this))
{
    const QColor tint = palette().color(QPalette::ButtonText);
    auto* largeLayout = new QHBoxLayout(m_large);
    largeLayout->setContentsMargins(0, 0, 0, 0);
    largeLayout->setSpacing(0);
    for (qsizetype index = 0; index < m_model->viewType.size(); ++index) {
        const ViewOption& option = m_model->viewType.at(index);
        auto* button = new QToolButton(m_large);
        button->setIcon(ChromeArtwork::icon(option.imageName, tint));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setAccessibleName(option.label);
        // The group id is the option index, so idClicked hands the index straight to the model.
        m_largeButtons->addButton(button, int(index));
        largeLayout->addWidget(button);

        QAction* item = m_smallMenu->addAction(option.label);
        connect(item, &QAction::triggered, this, [this, index] { m_model->setSelectedViewType(int(index)); });
    }
    // Because the group is exclusive, checking the selected button in update() unchecks the other.
    m_largeButtons->setExclusive(true);
    connect(m_largeButtons, &QButtonGroup::idClicked, this, [this](int index) { m_model->setSelectedViewType(index); });

    m_small->setAutoRaise(true);
    m_small->setPopupMode(QToolButton::InstantPopup);
    m_small->setMenu(m_smallMenu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_large);
    layout->addWidget(m_small);
    setToolTip(tr("Show items as icons or in a list"));

    connect(m_model, &platform::ObservableModel::changed, this, &ViewStyleOptionButton::update);
    connect(m_windowSizeModel, &platform::ObservableModel::changed, this, &ViewStyleOptionButton::update);
    update();
}

void ViewStyleOptionButton::update()
{
    const int selected = m_model->selectedViewType();
    // A stored index past the options shows as icons.
    const int shown = selected >= 0 && selected < m_model->viewType.size() ? selected : 0;
    // A button is checked only when it is not checked yet. For example, a stored 5 with two
    // options checks button 0.
    if (QAbstractButton* button = m_largeButtons->button(shown); button && !button->isChecked())
        button->setChecked(true);
    const QString image = m_model->viewType.at(shown).imageName;
    // The cached name keeps the icon from being rebuilt on every change. The accessible name is
    // set together with the icon.
    if (image != m_smallImageName) {
        m_smallImageName = image;
        m_small->setIcon(ChromeArtwork::icon(image, palette().color(QPalette::ButtonText)));
        m_small->setAccessibleName(m_model->viewType.at(shown).label);
    }
    const bool large = m_windowSizeModel->viewStyleOptionButtonIsLarge();
    // Same guard as the search view uses: setVisible runs only when the current state is wrong.
    if (m_large->isHidden() == large)
        m_large->setVisible(large);
    if (m_small->isHidden() != large)
        m_small->setVisible(!large);
}
