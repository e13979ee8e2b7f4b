// The welcome sheet over the window's content: shown on a fresh defaults domain and never
// again, the what's-new list when the defaults ask for it, and no footer links without the
// build's addresses.

#include "app/chrome/OnBoarding_WhatsNewItem.h"
#include "app/chrome/ui/WelcomeViewModifier.h"
#include "app/chrome/ui/WelcomeWhatsNewView.h"
#include "app/shared/ChromeArtwork.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

using dt::test::waitUntil;

// Fixture adding a start() that shows a content view and returns its welcome sheet, plus a reader
// for the sheet's label texts.
class WelcomeViewModifierGuiTest : public dt::test::views::ChromeViewsTest {
protected:
    // The standard user defaults are where the onboarding keys are read; the tests write them
    // before each start to choose what appears.
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    // A window's content as a new start shows it; its sheet, if one came.
    WelcomeWhatsNewView* start()
    {
        // Processing pending events lets the modifier decide on and create its sheet before
        // sheet() is read; a null result means no sheet came.
        ContentView* view = showContentView();
        QCoreApplication::processEvents();
        return view->welcomeViewModifier()->sheet();
    }

    // Keeps only non-empty label texts in findChildren order, so the first entries are the sheet's
    // heading lines.
    static QStringList labelTexts(const QWidget* widget)
    {
        QStringList texts;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }
};

TEST_F(WelcomeViewModifierGuiTest, AFreshHomeShowsTheWelcomeOnceAndContinueClosesIt)
{
    // With the marker removed, the defaults look like a fresh home, which is the case that must
    // show the welcome.
    defaults().removeObject(OnBoardingKeys::kLastSavedVersion);
    WelcomeWhatsNewView* sheet = start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    // The sheet is window-modal, has the fixed sheet size and is parented to the test's window.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(WelcomeWhatsNewView::sheetWidth, WelcomeWhatsNewView::sheetHeight));
    EXPECT_EQ(sheet->parentWidget(), window.get());
    const QStringList texts = labelTexts(sheet);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"Welcome to", "DriveTovra"}));
    QStringList titles;
    for (const OnBoarding_WhatsNewItem& item : sheet->whatsNew()->items())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"Welcome", "Quick Menubar Access", "Quick Search", "Widgets"}));
    EXPECT_TRUE(texts.contains("Quick Search"));
    // An empty footer is expected because this build provides no link addresses.
    EXPECT_TRUE(sheet->whatsNew()->footerLinks().isEmpty()) << "no addresses in this build";
    // The marker is the build's version, a text.
    EXPECT_EQ(defaults().string(OnBoardingKeys::kLastSavedVersion),
              platform::BundleInfo::main().string(platform::bundlekeys::kVersion));
    // This second check keeps the equality above from passing when both sides are absent.
    EXPECT_FALSE(defaults().string(OnBoardingKeys::kLastSavedVersion).value_or(QString()).isEmpty());

    // The QPointer becomes null if closing deletes the sheet, so the wait below treats deletion
    // the same as hiding.
    QPointer<WelcomeWhatsNewView> guard(sheet);
    // Pressed in the sheet's own window, as the display delivers it.
    QPushButton* button = sheet->whatsNew()->continueButton();
    // The button's centre is mapped into the sheet's coordinates, because the events go to the
    // sheet's native window, not to the button.
    const QPointF at(button->mapTo(sheet, button->rect().center()));
    // A press with the left button held, then a release with no buttons held; both name the left
    // button as the one that changed.
    for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                                        std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
        QMouseEvent event(type, at, at, sheet->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet->windowHandle(), &event);
    }
    // If the wait fails, the message prints the button's visibility, the point, whether the sheet
    // has a window and whether widgetAt finds the button there.
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }))
        << button->isVisible() << " " << at.x() << "," << at.y() << " " << (sheet->windowHandle() != nullptr) << " "
        << (QApplication::widgetAt(sheet->mapToGlobal(at.toPoint())) == button);

    // The next start shows nothing.
    EXPECT_EQ(start(), nullptr);
}

// The items' symbols come with the program: no desktop icon theme is needed to show them.
TEST(WelcomeItemSymbolsTest, EveryItemHasOneOfOurPictures)
{
    // Both the welcome list and the what's-new list are checked, each item under a trace that
    // names its image.
    for (const QList<OnBoarding_WhatsNewItem>& items :
         {OnBoarding_WhatsNewItem::welcomItems(), OnBoarding_WhatsNewItem::whatsnewItems()}) {
        for (const OnBoarding_WhatsNewItem& item : items) {
            SCOPED_TRACE(item.imagename.toStdString());
            // Each image must report a non-empty natural size and render a non-null 40×40 pixmap
            // at scale 1, tinted blue.
            EXPECT_FALSE(ChromeArtwork::naturalSize(item.imagename).isEmpty());
            EXPECT_FALSE(ChromeArtwork::pixmap(item.imagename, QSize(40, 40), 1.0, Qt::blue).isNull());
        }
    }
}

TEST_F(WelcomeViewModifierGuiTest, StyleOneWithTheMarkerRemovedShowsWhatsNew)
{
    // Each row writes the presentation style and the marker before a start; an invalid QVariant
    // removes the key, and whatsNew names the sheet expected.
    struct Row {
        const char* name;
        QVariant style;
        QVariant marker;  // invalid: removed
        bool whatsNew;
    };
    // Only the integer style 1 with no marker gives what's new; the integer 2, the text "1", and a
    // removed style with an integer marker of 7 all give the welcome.
    const std::vector<Row> rows = {
        {"style 1", QVariant(qint64(1)), QVariant(), true},
        {"style 2 gives the welcome", QVariant(qint64(2)), QVariant(), false},
        {"style as the text 1 gives the welcome", QVariant(QStringLiteral("1")), QVariant(), false},
        {"a marker of another type counts as absent", QVariant(), QVariant(qint64(7)), false},
    };
    for (const Row& row : rows) {
        defaults().setValue(OnBoardingKeys::kPresentationStyle, row.style);
        defaults().setValue(OnBoardingKeys::kLastSavedVersion, row.marker);
        WelcomeWhatsNewView* sheet = start();
        ASSERT_TRUE(sheet) << row.name;
        const QStringList texts = labelTexts(sheet);
        EXPECT_EQ(texts.value(0), row.whatsNew ? "What's New" : "Welcome to") << row.name;
        // The what's-new sheet carries three items and the welcome sheet four, the same four
        // titles checked in the first test.
        EXPECT_EQ(sheet->whatsNew()->items().size(), row.whatsNew ? 3 : 4) << row.name;
        // After every start the marker is present again as a string, whatever type or absence the
        // row wrote.
        EXPECT_TRUE(defaults().string(OnBoardingKeys::kLastSavedVersion).has_value()) << row.name;
        // Closing the sheet and dropping the window lets the next row's start() build a new
        // content view and decide again from the defaults.
        sheet->close();
        window.reset();
    }
}

}  // namespace
