#pragma once
// What the benchmarks of the folder page's models and views share: the kinds their fake
// folder mixes, the answers for a folder below the root, and a start that waits until the
// kinds' pages are drawn. For benchmarks that link the folder page's model.

#include "BenchSupport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/shared/IconDocumentBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

// Mixed kinds, as a real Drive holds them; a folder cycles through them.
inline const char* const kBenchFileTypes[] = {"application/pdf",
                                              "image/jpeg",
                                              "application/vnd.google-apps.folder",
                                              "application/vnd.google-apps.document",
                                              "application/vnd.google-apps.spreadsheet",
                                              "text/plain",
                                              "application/zip",
                                              "application/vnd.google-apps.presentation"};

// A folder below the root: no pseudo rows.
class FolderBelowRootSteps final : public CollectionViewPageSteps {
public:
    bool isRootFolder() const override { return false; }
    bool isTrashFolder() const override { return false; }
    std::optional<QString> storageUsedText() const override { return std::nullopt; }
    QString storageLimitText() const override { return {}; }
    void updateQuickLook(const QList<KQProviderItem>&) override {}
};

// Sets `fixture`'s account up on the fake Drive, then waits until the kinds' pages are drawn,
// as at any moment after start-up. False, said on stderr, when the account cannot be set up.
template <typename Fixture>
bool setUpWithKindsDrawn(Fixture& fixture)
{
    if (!fixture.setUp()) {
        std::fprintf(stderr, "could not set up the fake Drive account\n");
        return false;
    }
    IconDocumentBuilder& builder = IconDocumentBuilder::shared();
    spinUntil([&] { return builder.isRendered(IconDocumentBuilder::kinds().last()); });
    return true;
}

// The first `count` of `listed` as a folder's listing hands them to the page.
inline QList<KQProviderItem> listingOf(const QList<GData>& listed, int count)
{
    QList<KQProviderItem> rows;
    for (int i = 0; i < count && i < listed.size(); ++i)
        rows.append(KQProviderItem(listed.at(i)));
    return rows;
}

// Listings handed to the views as the page hands every listing: the page sorts the rows (on a
// worker for a large folder) and gives the views the sorted rows together with where each row
// stood before. Handing the views rows directly would skip that hint and time a path a
// listing never takes. Made before the views, so its mark comes before any view's handling.
class PageListings {
public:
    using Clock = std::chrono::steady_clock;

    explicit PageListings(CollectionViewPageModel& page) : page_(page)
    {
        QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, &page, [this] {
            handedAt_ = Clock::now();
            ++landed_;
        });
    }

    // Asks the page to sort its rows again with `ask` (new items, another order), waits until
    // the sorted rows have reached the views, then runs `after` (work the views leave for a
    // later turn, brought forward). Seconds from the rows' hand-over to the end of `after`, so
    // the sort itself is not counted; negative when the rows never came.
    template <typename Ask, typename After>
    double land(Ask ask, After after)
    {
        const int before = landed_;
        ask();
        if (!spinUntil([&] { return landed_ > before && !page_.isSorting(); }))
            return -1;
        after();
        return std::chrono::duration<double>(Clock::now() - handedAt_).count();
    }

    // The page's rows replaced by `listing`, as a new listing of the folder does.
    template <typename After>
    double list(const QList<KQProviderItem>& listing, After after)
    {
        return land(
            [&] {
                page_.items = listing;
                page_.reloadSortedItems();
            },
            after);
    }

private:
    CollectionViewPageModel& page_;
    int landed_ = 0;
    Clock::time_point handedAt_;
};

// The iteration's time is a landing's; false, with the benchmark stopped, when the rows never
// came.
inline bool timeLanding(benchmark::State& state, double seconds)
{
    if (seconds < 0) {
        state.SkipWithError("the listing never reached the view");
        return false;
    }
    state.SetIterationTime(seconds);
    return true;
}
