/*
 * Builds the Edit Widget dialog, with one combo box for each defined parameter, filled from the
 * options a handler provides. The stored choice is preselected, or else the handler's default. The
 * constructor makes the boxes empty, collects the defaults, then asks for each parameter's
 * options. Each answer reaches fill(), which rebuilds that box and records the offered objects in
 * m_objects. m_showingDefault marks boxes showing a default, and chosen() uses it with m_objects
 * to map the boxes' indexes back onto the stored intent.
 */
#include "platform/widgetkit/WidgetConfigurationDialog.h"

#include "platform/MainQueue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace platform::widgetkit {

namespace {

// A choice's text on one line, elided in the middle when it is wider than the box: e-mails
// and names come from other programs and may be of any length.
class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent) : QComboBox(parent)
    {
        // The width follows a minimum of 24 characters rather than the longest choice, so a long
        // text cannot widen the dialog. The popup's list elides long texts in the middle instead.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(24);
        auto* list = new QListView(this);
        list->setTextElideMode(Qt::ElideMiddle);
        list->setUniformItemSizes(true);
        setView(list);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // As the box itself paints it: the placeholder while nothing is chosen.
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        // The frame and arrow are drawn first. The label is then drawn on its own, with its text
        // elided to the width of the edit field.
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Plain text on one line.
QString oneLine(QString text)
{
    // Line and paragraph breaks and tabs become spaces; fill() keeps the full text in each item's
    // tool tip.
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text format keeps titles and descriptions from other programs from being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

}  // namespace

WidgetConfigurationDialog::WidgetConfigurationDialog(const QString& displayName, const QString& description,
                                                     intents::INIntentDefinition definition, intents::INIntent stored,
                                                     intents::INOptionsProviding* handler, QWidget* parent)
    : QDialog(parent), m_definition(std::move(definition)), m_stored(std::move(stored))
{
    setWindowTitle(tr("Edit Widget"));
    auto* layout = new QVBoxLayout(this);
    QLabel* title = plainLabel(displayName, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (!description.isEmpty()) {
        QLabel* about = plainLabel(description, this);
        about->setWordWrap(true);
        layout->addWidget(about);
    }
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The rows follow the definition's order, and each box is keyed by the parameter's stored
    // name.
    for (const intents::INParameterDefinition& parameter : std::as_const(m_definition.parameters)) {
        auto* box = new ElidingComboBox(this);
        box->setPlaceholderText(tr("Choose"));
        box->setAccessibleName(parameter.title);
        QLabel* label = plainLabel(parameter.title, this);
        label->setBuddy(box);
        form->addRow(label, box);
        m_boxes.insert(parameter.name, box);
        // The first fill offers nothing, so the box shows its placeholder and an empty list is
        // recorded. chosen() then finds a list for every box, even if the handler never answers.
        fill(parameter.name, {});
        // Only a pick of the user's own replaces what is stored, also one of the default on
        // show; fill() is silent.
        const auto picked = [this, name = parameter.name] { m_showingDefault.remove(name); };
        connect(box, &QComboBox::currentIndexChanged, this, picked);
        // activated is also emitted when the user picks the item already shown, which
        // currentIndexChanged does not report. So confirming the default that was shown counts as
        // a pick.
        connect(box, &QComboBox::activated, this, picked);
    }
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Without a handler every box stays empty, and chosen() returns the stored intent unchanged.
    if (!handler)
        return;
    for (const intents::INParameterDefinition& parameter : std::as_const(m_definition.parameters)) {
        // Defaults are gathered before any options are requested. A handler that answers at once
        // calls fill() during the request, and fill() reads m_defaults.
        if (std::optional<intents::INObject> value = handler->defaultValue(parameter.name, m_stored))
            m_defaults.insert(parameter.name, *value);
    }
    // The handler may answer at once or later, on any thread: the answer is handed to this
    // dialog's thread and dropped once the dialog has gone.
    for (const intents::INParameterDefinition& parameter : std::as_const(m_definition.parameters)) {
        QPointer<WidgetConfigurationDialog> self(this);
        const QString name = parameter.name;
        handler->provideOptionsCollection(
            name, m_stored,
            [self, name](std::optional<intents::INObjectCollection<intents::INObject>> collection,
                         std::optional<QString>) {
                // An absent collection or an error still refills the box, with nothing in it, and
                // the error text is not shown.
                const QList<intents::INObject> offered = collection ? collection->allItems() : QList<intents::INObject>();
                if (MainQueue::isMainThread()) {
                    if (self)
                        self->fill(name, offered);
                    return;
                }
                MainQueue::async(static_cast<QObject*>(nullptr), [self, name, offered] {
                    if (self)
                        self->fill(name, offered);
                });
            });
    }
}

WidgetConfigurationDialog::~WidgetConfigurationDialog() = default;

void WidgetConfigurationDialog::fill(const QString& parameter, const QList<intents::INObject>& offered)
{
    // A parameter that has no box is ignored.
    QComboBox* box = m_boxes.value(parameter);
    if (!box)
        return;
    const std::optional<intents::INObject> current = m_stored.parameter(parameter);
    const QList<intents::INObject>& objects = offered;
    const auto offeredAt = [&objects](const std::optional<QString>& identifier) {
        // Objects match only by identifier, so one without an identifier never matches.
        if (!identifier)
            return -1;
        for (int index = 0; index < objects.size(); ++index) {
            if (objects.at(index).identifier == identifier)
                return index;
        }
        return -1;
    };
    // A stored choice no longer offered is not offered again: the default shows in its place,
    // and chosen() keeps it as stored unless another is picked.
    int selected = current ? offeredAt(current->identifier) : -1;
    // The mark is cleared first, so a refill that no longer offers the default goes back to
    // showing the stored choice or the placeholder.
    m_showingDefault.remove(parameter);
    const auto fallback = m_defaults.constFind(parameter);
    // For example, if a, b and c are offered and b is stored, index 1 is selected. If z is stored
    // and c is the default, index 2 is selected and marked as the default. With no default either,
    // index -1 shows the placeholder.
    if (selected < 0 && fallback != m_defaults.constEnd()) {
        selected = offeredAt(fallback->identifier);
        if (selected >= 0)
            m_showingDefault.insert(parameter);
    }
    // Signals are blocked so clearing and refilling the box do not look like a user's pick and
    // remove the mark just set.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const intents::INObject& object : std::as_const(objects)) {
        box->addItem(oneLine(object.displayString));
        box->setItemData(box->count() - 1, object.displayString, Qt::ToolTipRole);
    }
    box->setCurrentIndex(selected);
    // The list is kept beside the box so that an index picked later maps back to the same object.
    m_objects.insert(parameter, objects);
}

intents::INIntent WidgetConfigurationDialog::chosen() const
{
    // The result starts from the stored intent, so parameters with no pick, and any not in the
    // definition, keep their stored values.
    intents::INIntent intent = m_stored;
    for (auto it = m_boxes.constBegin(); it != m_boxes.constEnd(); ++it) {
        // The default on show, or nothing picked, leaves the parameter as stored.
        if (m_showingDefault.contains(it.key()))
            continue;
        const int index = it.value()->currentIndex();
        const QList<intents::INObject> objects = m_objects.value(it.key());
        // A pick replaces the stored value with the offered object. The bounds check skips any
        // index that has no matching object.
        if (index >= 0 && index < objects.size())
            intent.setParameter(it.key(), objects.at(index));
    }
    return intent;
}

}  // namespace platform::widgetkit
