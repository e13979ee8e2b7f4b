#pragma once
// The main application's side of the file preview: builds the hand-over record of a row,
// seals it under a key made once per launch, stores the sealed record in the keychain and
// starts the preview helper, or tells the running one that the selection changed. The key
// reaches the helper only through the pipe to its standard input, never the keychain.
// Hand-overs and closes run strictly in the order asked: store, then message. A request takes
// the account selected when it is made; one still waiting for a fresh token is dropped when a
// newer request comes or another account is selected. A helper that cannot start, or ends
// on a failure, is told in the error banner, and its record removed. Type-level operations
// over one hidden instance; main thread only.

#include "datalayer/KQProviderItem.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class KQQuickLookService {
public:
    // The Quick Look command: hands the row over and starts the helper when it is not running.
    static void open(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier);
    // A settled selection: hands it over only while the helper runs; without a row it closes.
    static void update(const std::optional<KQProviderItem>& item, const std::optional<QString>& browserIdentifier);

    // The record's JSON text, with the current access token; absent without a row.
    static std::optional<QString> makeRecordJSON(const std::optional<KQProviderItem>& item,
                                                 const std::optional<QString>& browserIdentifier);
    static void handOverAndLaunch(const std::optional<QString>& record);
    static void handOverSelection(const std::optional<QString>& record);
    // Closes the preview, after the hand-overs asked before.
    static void close();
    // Asks the helper to open the stored record, starting it first when it is not running.
    static void openQuickLookURL();

    // The per-launch key; made on first use.
    static QByteArray handOverKey();

    // The helper program; by default kqquicklookhelper beside this program.
    static QString helperProgram();
    static void setHelperProgram(const QString& path);
    static bool isHelperRunning();
    // The helper's process id while it runs, else 0.
    static qint64 helperProcessId();

    // Removes a record an earlier run left behind. `done` runs on the main thread.
    static void removeLeftoverRecord(std::function<void()> done = {});
    // At quit: closes the helper's pipe, which ends it, waits for it briefly and removes the
    // record before returning.
    static void applicationWillTerminate();

    // The domain of the errors the banner shows for the helper.
    static constexpr const char* kErrorDomain = "KQQuickLookHelper";
};
