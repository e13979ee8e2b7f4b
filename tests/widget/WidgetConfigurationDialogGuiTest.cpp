// Edit Widget on the real host with the widget, its configuration handler, a real shared suite
// and fake-Drive accounts: the dialog offers what the handler offers and shows what the widget
// shows, Done stores the choices and reloads only that widget, which then lists the chosen
// account's files; Cancel changes nothing; an account signed out since is not offered and
// stays stored until another is picked.

#include "widget/DriveTovraWidget.h"
#include "widget/SimpleEntry.h"

#include "intents/IntentHandler.h"
#include "platform/BundleInfo.h"
#include "platform/widgetkit/WidgetConfigurationDialog.h"
#include "platform/widgetkit/WidgetHost.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/widget/WidgetAccountsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::widgetkit::WidgetConfigurationDialog;
using platform::widgetkit::WidgetHost;

namespace {

// Each test gets its own session bus, home and keyring, and fake-Drive accounts from the
// WidgetAccounts base. The host and widget are built by startHost inside each test, not in SetUp,
// so a test can rewrite the stored users or the first widget's configuration before the host reads
// them.
class WidgetConfigurationDialogTest : public ::testing::Test, public dt::test::widget::WidgetAccounts {
protected:
    // The order matters: the keyring is started on the bus's address and in directories under the
    // temporary home, so both must be valid first, and the base's setUp runs only once the keyring
    // is up.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        // The run directory is limited to its owner before the keyring is started in it.
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(keyring.start(bus.address(), home.filePath("keyring"), home.filePath("run")));
        setUp();
        // From here on the process reports itself as the widget program, so accounts and defaults
        // are found as the widget finds them.
        platform::BundleInfo::setMainIdentifier(platform::programs::kWidget);
        // The tests expect ann's address to sort before bob's; the second test relies on the
        // widget showing the account that sorts first.
        ann = uniqueEmail("a-ann");
        bob = uniqueEmail("b-bob");
        seedAccount(ann);
        seedAccount(bob);
        // Ann has one Recent file. Bob has a Recent one and an older starred one, so bob with
        // Starred lists only "bob's star" and can be told apart from bob with Recent.
        addOpened(ann, "ann's notes", 5);
        addOpened(bob, "bob's recent", 5);
        addOpened(bob, "bob's star", 50, {{"starred", true}});
    }
    void TearDown() override
    {
        // The host goes first, since it was built from the widget's body, then the widget, then
        // the base's fake Drive.
        host.reset();
        widget.reset();
        tearDown();
    }

    // Two stored widgets, "one" and "two"; `configuration` is the first one's.
    WidgetHost& startHost(const QString& configuration = "{}")
    {
        // Builds one stored instance as JSON text; `stored` is pasted in raw, so it must itself be
        // JSON object text. For example, record("two", "systemLarge", 240, "{}") gives
        // {"id":"two","kind":…,"family":"systemLarge","x":40,"y":240,"configuration":{}}: the
        // first arg fills %1 to %3, then y fills %4 and the configuration %5.
        auto record = [](const QString& id, const QString& family, int y, const QString& stored) {
            return QString(R"({"id":"%1","kind":"%2","family":"%3","x":40,"y":%4,"configuration":%5})")
                .arg(id, platform::programs::kWidget, family)
                .arg(y)
                .arg(stored);
        };
        // Written before the host exists, so the host starts with exactly these two widgets. The
        // second always starts unconfigured.
        platform::UserDefaults::standard().setStringList(
            WidgetHost::kInstancesKey,
            {record("one", "systemMedium", 40, configuration), record("two", "systemLarge", 240, "{}")});
        widget = std::make_unique<DriveTovraWidget>();
        host = std::make_unique<WidgetHost>(QList<platform::widgetkit::WidgetConfiguration>{widget->body()},
                                            platform::UserDefaults::standard());
        // The intents handler is attached before start; the dialog's choices are filled from it.
        host->setIntentsExtension(&handler);
        host->start();
        return *host;
    }

    // Gives nullopt until the host shows a SimpleEntry with data. A waitUntil comparing against a
    // list therefore stays false while the timeline is still loading, instead of matching an empty
    // list.
    std::optional<QStringList> shownNames(const QString& id) const
    {
        auto entry = std::dynamic_pointer_cast<const SimpleEntry>(host->shownEntry(id));
        if (!entry || !entry->data)
            return std::nullopt;
        QStringList names;
        for (const KQProviderItem& item : *entry->data)
            names << item.filenameNoExt;
        return names;
    }

    // The configuration as the host stores it, read back from its suite.
    static QJsonObject stored(const QString& id)
    {
        // Records that do not parse are skipped. An id that is not found gives an empty object,
        // the same as an unset configuration.
        for (const QString& text :
             platform::UserDefaults::standard().stringList(WidgetHost::kInstancesKey).value_or(QStringList())) {
            const auto instance = platform::widgetkit::WidgetInstance::fromJsonText(text);
            if (instance && instance->id == id)
                return instance->configuration;
        }
        return {};
    }

    static QStringList items(const QComboBox* box)
    {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts << box->itemText(index);
        return texts;
    }

    // The shape a chosen parameter value is stored in. For an account, both identifier and
    // displayString hold the e-mail.
    static QJsonObject object(const QString& identifier, const QString& display)
    {
        return {{"identifier", identifier}, {"displayString", display}};
    }

    // Members are destroyed in reverse order, so the keyring goes before the home and the bus it
    // runs in.
    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    dt::test::app::PrivateKeyring keyring;
    IntentHandler handler;
    std::unique_ptr<DriveTovraWidget> widget;
    std::unique_ptr<WidgetHost> host;
    QString ann, bob;
};

TEST_F(WidgetConfigurationDialogTest, DoneStoresTheChoiceAndOnlyThatWidgetShowsTheChosenList)
{
    WidgetHost& widgets = startHost();
    // With no stored choices, both widgets follow the first account's Recent list.
    ASSERT_TRUE(waitUntil([&] {
        return shownNames("one") == QStringList{"ann's notes"} && shownNames("two") == QStringList{"ann's notes"};
    }));
    // Counts taken once both widgets show their lists. Later checks expect exactly one more
    // request for "one" and none for "two".
    const int one = widgets.timelineRequests("one"), two = widgets.timelineRequests("two");

    // Right-click > Edit Widget…, as a user opens it.
    QStringList offered;
    // The timer is armed before the right-click is sent, so it fires while the menu is up even if
    // the menu runs its own event loop. It records every non-separator text, triggers Edit Widget…
    // and closes the menu.
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QAction* edit = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                offered << action->text();
            if (action->text() == QString::fromUtf8("Edit Widget…"))
                edit = action;
        }
        if (edit)
            edit->trigger();
        menu->close();
    });
    QWidget* window = widgets.window("one");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), window->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(window, &click);
    // The recorded texts come from the timer; until they arrive, the menu has not been seen.
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty(); })) << "the menu came";
    EXPECT_EQ(offered.first(), QString::fromUtf8("Edit Widget…"));
    QPointer<WidgetConfigurationDialog> dialog;
    // Looks among the visible top-level widgets. QPointer becomes null once the dialog is deleted,
    // which later waits rely on.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<WidgetConfigurationDialog*>(top); found && found->isVisible())
                dialog = found;
        }
        return !dialog.isNull();
    }));
    // Asking for the edit dialog of a widget whose dialog is open returns that same dialog.
    EXPECT_EQ(widgets.editWidget("one"), dialog.data()) << "one dialog per widget";

    // One labelled choice per parameter, filled from the handler, showing what the widget shows.
    auto* form = dialog->findChild<QFormLayout*>();
    ASSERT_TRUE(form);
    QStringList labels;
    // Every row must have a QLabel, and the label's buddy must be its row's field, so keyboard
    // mnemonics reach the field.
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        labels << label->text();
        EXPECT_EQ(label->buddy(), form->itemAt(row, QFormLayout::FieldRole)->widget());
    }
    EXPECT_EQ(labels, QStringList({"Account", "View Type", "Appearance"}));
    QComboBox* account = dialog->comboBox("account");
    QComboBox* type = dialog->comboBox("type");
    QComboBox* appearance = dialog->comboBox("appearance");
    // The accounts are in the order they were seeded, not re-sorted.
    EXPECT_EQ(items(account), QStringList({ann, bob})) << "stored order";
    EXPECT_EQ(items(type), QStringList({"Recent", "Starred", "Shared"}));
    EXPECT_EQ(items(appearance), QStringList({"Auto", "Light", "Dark"}));
    EXPECT_EQ(account->currentText(), ann);
    EXPECT_EQ(type->currentText(), "Recent");
    EXPECT_EQ(appearance->currentText(), "Auto");

    // Bob and Starred are chosen; Appearance is left at Auto.
    account->setCurrentIndex(1);
    type->setCurrentIndex(1);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); })) << "closed and gone";
    // Only the parameters that were changed are stored. The untouched appearance gets no key at
    // all, rather than an "Auto" value.
    EXPECT_EQ(stored("one"), QJsonObject({{"account", object(bob, bob)}, {"type", object("Starred", "Starred")}}))
        << "the appearance left as it showed stays unset";
    EXPECT_EQ(stored("two"), QJsonObject());
    // Bob's Starred list holds only "bob's star", so this proves both the account and the type
    // took effect.
    EXPECT_TRUE(waitUntil([&] { return shownNames("one") == QStringList{"bob's star"}; }));
    EXPECT_EQ(widgets.timelineRequests("one"), one + 1);
    EXPECT_EQ(widgets.timelineRequests("two"), two) << "the other widget is not reloaded";
    EXPECT_EQ(shownNames("two"), QStringList{"ann's notes"});

    // Opened again, the stored choices are preselected.
    auto* again = qobject_cast<WidgetConfigurationDialog*>(widgets.editWidget("one"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->comboBox("account")->currentText(), bob);
    EXPECT_EQ(again->comboBox("type")->currentText(), "Starred");
    EXPECT_EQ(again->comboBox("appearance")->currentText(), "Auto");
    // Closes the reopened dialog without storing anything.
    again->reject();
}

TEST_F(WidgetConfigurationDialogTest, ANeverEditedWidgetShowsWhatItShowsAndDoneLeavesItUnset)
{
    // Stored in the reverse of e-mail order: the widget shows the account that sorts first.
    KQAuthUsers::shared().userDefaults().setStringList(KQAuthUsers::kUsersKey, {bob, ann});
    // The users were reordered before the host starts, so the widget reads bob, ann.
    WidgetHost& widgets = startHost();
    ASSERT_TRUE(waitUntil([&] { return shownNames("one") == QStringList{"ann's notes"}; }));

    QPointer<WidgetConfigurationDialog> dialog = qobject_cast<WidgetConfigurationDialog*>(widgets.editWidget("one"));
    ASSERT_TRUE(dialog);
    // The box keeps the stored order, bob first, yet preselects ann because the widget shows ann.
    EXPECT_EQ(items(dialog->comboBox("account")), QStringList({bob, ann}));
    EXPECT_EQ(dialog->comboBox("account")->currentText(), ann);
    EXPECT_EQ(dialog->comboBox("type")->currentText(), "Recent");
    EXPECT_EQ(dialog->comboBox("appearance")->currentText(), "Auto");

    // Done as it shows: the widget goes on following the first account and the system.
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // Done with nothing changed stores nothing. The widget keeps following the first account, not
    // a copy of it fixed at ann.
    EXPECT_EQ(stored("one"), QJsonObject());
    EXPECT_TRUE(waitUntil([&] { return shownNames("one") == QStringList{"ann's notes"}; }));
}

TEST_F(WidgetConfigurationDialogTest, CancelChangesNothing)
{
    const QString configuration = R"({"type":{"identifier":"Recent","displayString":"Recent"}})";
    WidgetHost& widgets = startHost(configuration);
    ASSERT_TRUE(waitUntil([&] { return shownNames("one") == QStringList{"ann's notes"}; }));
    const QJsonObject before = stored("one");
    const int one = widgets.timelineRequests("one");

    QPointer<WidgetConfigurationDialog> dialog = qobject_cast<WidgetConfigurationDialog*>(widgets.editWidget("one"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->comboBox("type")->currentText(), "Recent");
    // All three choices are changed before Cancel, so a leak of any one of them would show in the
    // stored configuration.
    dialog->comboBox("account")->setCurrentIndex(1);
    dialog->comboBox("type")->setCurrentIndex(2);
    dialog->comboBox("appearance")->setCurrentIndex(2);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // Gives any delayed store or reload time to happen before checking that none did.
    spinFor(500);
    EXPECT_EQ(stored("one"), before);
    EXPECT_EQ(widgets.timelineRequests("one"), one);
    EXPECT_EQ(shownNames("one"), QStringList{"ann's notes"});
}

TEST_F(WidgetConfigurationDialogTest, AnAccountSignedOutSinceIsNotOfferedAndStaysStoredUntilAnotherIsPicked)
{
    // Written by another program: long, and not an account here any more.
    const QString gone = QString(200, 'g') + "@example.com";
    // The extra pronunciationHint key makes the equality checks below prove the whole object is
    // kept as stored, not rebuilt from the identifier.
    const QJsonObject goneAccount{{"identifier", gone}, {"displayString", gone}, {"pronunciationHint", "gone"}};
    const QJsonObject configuration{{"account", goneAccount}, {"appearance", object("2", "Dark")}};
    WidgetHost& widgets = startHost(QString::fromUtf8(QJsonDocument(configuration).toJson(QJsonDocument::Compact)));
    // The widget meanwhile shows the first account.
    ASSERT_TRUE(waitUntil([&] { return shownNames("one") == QStringList{"ann's notes"}; }));

    // Cancel runs first, then Done, with the same checks each time. Only Done stores the type, so
    // "type" exists only after the second pass.
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done ? "Done" : "Cancel");
        QPointer<WidgetConfigurationDialog> dialog =
            qobject_cast<WidgetConfigurationDialog*>(widgets.editWidget("one"));
        ASSERT_TRUE(dialog);
        QComboBox* account = dialog->comboBox("account");
        EXPECT_EQ(items(account), QStringList({ann, bob})) << "only the signed-in accounts";
        // Ann is the account the widget shows in place of the missing one.
        EXPECT_EQ(account->currentText(), ann) << "the account the widget shows in its place";
        EXPECT_LT(dialog->sizeHint().width(), 600);
        EXPECT_EQ(dialog->comboBox("appearance")->currentText(), "Dark");
        // Another parameter changes; the account is left as it is.
        dialog->comboBox("type")->setCurrentIndex(2);
        QTest::mouseClick(done ? dialog->doneButton() : dialog->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        // The account stays stored even after Done, because its box was never changed.
        EXPECT_EQ(stored("one").value("account").toObject(), goneAccount) << "untouched";
        EXPECT_EQ(stored("one").value("appearance").toObject(), object("2", "Dark"));
        EXPECT_EQ(stored("one").contains("type"), done);
    }
    // Index 2 of Recent, Starred, Shared.
    EXPECT_EQ(stored("one").value("type").toObject(), object("Shared", "Shared"));

    // Picking a signed-in account replaces it.
    QPointer<WidgetConfigurationDialog> dialog = qobject_cast<WidgetConfigurationDialog*>(widgets.editWidget("one"));
    ASSERT_TRUE(dialog);
    // Index 1 is bob, in stored order ann, bob.
    dialog->comboBox("account")->setCurrentIndex(1);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(stored("one").value("account").toObject(), object(bob, bob));
}

}  // namespace
