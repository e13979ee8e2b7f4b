#pragma once
// What the benchmarks of the folder page's models and views share: the kinds their fake
// folder mixes, the answers for a folder below the root, and a start that waits until the
// kinds' pages are drawn. For benchmarks that link the folder page's model.

#include "BenchSupport.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/shared/IconDocumentBuilder.h"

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
