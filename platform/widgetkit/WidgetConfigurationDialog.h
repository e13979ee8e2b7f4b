#pragma once
// Stands in for the desktop's widget configuration: one labelled choice per parameter of the
// widget's intent, filled with what the intents handler offers for it and nothing else. The
// stored choice is preselected by identifier. An unset parameter, or one whose choice is no
// longer offered (an account signed out since), shows the handler's default, what the widget
// shows in its place, and is kept as stored unless the user picks another.
// Knows no intent: it reads the definition and asks the handler by parameter name. Main thread.

#include "platform/intents/INIntent.h"
#include "platform/intents/INIntentDefinition.h"
#include "platform/intents/INOptionsProviding.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>

class QComboBox;
class QPushButton;

namespace platform::widgetkit {

class WidgetConfigurationDialog : public QDialog {
    Q_OBJECT

public:
    // `handler` may be null (no options offered); it is asked at once, and an answer that
    // comes after the dialog has gone is dropped.
    WidgetConfigurationDialog(const QString& displayName, const QString& description,
                              intents::INIntentDefinition definition, intents::INIntent stored,
                              intents::INOptionsProviding* handler, QWidget* parent = nullptr);
    ~WidgetConfigurationDialog() override;

    // The stored intent with this dialog's choices.
    intents::INIntent chosen() const;

    QComboBox* comboBox(const QString& parameter) const { return m_boxes.value(parameter); }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void fill(const QString& parameter, const QList<intents::INObject>& offered);

    intents::INIntentDefinition m_definition;
    intents::INIntent m_stored;
    QHash<QString, QComboBox*> m_boxes;
    QHash<QString, QList<intents::INObject>> m_objects;  // each box's items, by index
    QHash<QString, intents::INObject> m_defaults;
    // The parameters whose box shows the default rather than a choice: not stored by chosen().
    QSet<QString> m_showingDefault;
    QPushButton* m_done = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace platform::widgetkit
