#pragma once
// The quick-search panel on a desktop with a window manager: a manager of the test's own,
// a host whose searches answer when the test says so, the user's input through xdotool and
// the window manager's view of the panel read from the X server.

#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchContentView.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchTextField.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchView.h"
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"

#include "tests/support/TestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace dt::test::quicksearch {

// Runs xdotool with `arguments`; answers whether it succeeded.
inline bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline xcb_connection_t* x11()
{
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

inline xcb_atom_t atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// The 32-bit values of a window property.
inline std::vector<uint32_t> property(WId window, const char* name)
{
    auto* reply = xcb_get_property_reply(
        x11(), xcb_get_property(x11(), 0, xcb_window_t(window), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

inline QStringList atomNames(const std::vector<uint32_t>& atoms)
{
    QStringList names;
    for (uint32_t value : atoms) {
        auto* reply = xcb_get_atom_name_reply(x11(), xcb_get_atom_name(x11(), value), nullptr);
        names << (reply ? QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply))
                        : QString::number(value));
        free(reply);
    }
    return names;
}

class QuickSearchDesktopTest : public ::testing::Test {
protected:
    struct Search {
        QString term;
        DTQuickSearchContentViewModel::SearchCompletion done;
    };

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run on a display with a window manager";
        manager = std::make_unique<DTQuickSearchWindowManager>();
        manager->model().setSearchTimerToWaitBeforeCloudUpdate(0.05);
        manager->setSearchFunction([this](std::optional<QString> term, DTQuickSearchContentViewModel::SearchCompletion done) {
            searches.push_back({term.value_or(QString()), std::move(done)});
        });
        manager->setValidateAction([this](std::optional<QString> id, QVariant) { validated << id.value_or("none"); });
        manager->setTermination([this] { ++terminations; });
    }

    DTQuickSearchContentViewModel& model() { return manager->model(); }
    DTQWindow* window() { return manager->window(); }
    DTQuickSearchContentView* content() { return window()->findChild<DTQuickSearchContentView*>(); }
    DTQuickSearchContentViewSearchTextField* field() { return content()->searchView()->textField(); }

    // show() as the hot key calls it, until the panel has the keys.
    void showPanel()
    {
        const bool first = !window();
        manager->show();
        ASSERT_TRUE(waitUntil([&] { return window()->isActiveWindow() && field()->hasFocus(); }))
            << "the panel did not become active";
        if (first) {
            ASSERT_TRUE(waitUntil([&] { return isCentred(); }))
                << "the first show did not centre the panel: " << window()->geometry().x() << ","
                << window()->geometry().y() << " " << window()->width() << "x" << window()->height();
        }
    }

    // In the middle of the usable area of the screen under the pointer, give or take the
    // window manager's one-pixel border. The panel's own rectangle: Qt learns the frame only
    // later, and not always rightly.
    bool isCentred()
    {
        const QRect area = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
        return (window()->geometry().center() - area.center()).manhattanLength() <= 2;
    }

    // The term as typed, searched and answered with `ids` titled after themselves.
    void searchAndAnswer(const QString& term, const QStringList& ids)
    {
        const size_t before = searches.size();
        field()->setText(term);
        ASSERT_TRUE(waitUntil([&] { return searches.size() == before + 1; }));
        QList<QuickSearchItem> items;
        for (const QString& id : ids)
            items.append({id, id, {}, {}});
        searches.back().done(items, QuickSearchErrorType::none);
        ASSERT_TRUE(waitUntil([&] { return window()->height() == (ids.isEmpty() ? 52 : 400); }));
    }

    QString windowId() const { return QString::number(manager->window()->winId()); }

    std::unique_ptr<DTQuickSearchWindowManager> manager;
    std::vector<Search> searches;
    QStringList validated;
    int terminations = 0;
};

}  // namespace dt::test::quicksearch
