#pragma once
// The popover's views on the real models: an account signed in on the fake Drive with files
// in its Recent, Starred and Shared lists, and the menu-bar models made for the test.

#include "tests/menubar/MenuBarFixture.h"

#include "menubar/ContentViewModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/ui/ContentView.h"

#include <QUrl>
#include <memory>

namespace dt::test::menubar {

class PopoverTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        ::menubar::ContentView::urlOpener() = [this](const QUrl& url) { opened << url; };
    }

    void TearDown() override
    {
        ::menubar::ContentView::urlOpener() = nullptr;
        model.reset();
        general.reset();
        MenuBarTest::TearDown();
    }

    // The models over the accounts seeded so far, with their three lists loaded.
    void makeModels()
    {
        general = std::make_unique<::menubar::GeneralModel>();
        model = std::make_unique<::menubar::ContentViewModel>(general.get());
        if (!model->users().isEmpty()) {
            ASSERT_TRUE(waitUntil([&] {
                return !model->recentIsUpdating() && !model->starredIsUpdating() && !model->sharedIsUpdating();
            }));
        }
    }

    std::unique_ptr<::menubar::GeneralModel> general;
    std::unique_ptr<::menubar::ContentViewModel> model;
    QList<QUrl> opened;
};

}  // namespace dt::test::menubar
