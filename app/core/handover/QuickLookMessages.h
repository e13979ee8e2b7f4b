#pragma once
// The fixed strings of the preview hand-over: the helper's program name, the URL that asks it to
// open the stored record, the notifications the main application sends it, and the keychain
// accounts of the record.

namespace quicklookmessages {

inline constexpr const char* kHelperProgramName = "kqquicklookhelper";

inline constexpr const char* kScheme = "com.quandelmorrix.quicklook";
inline constexpr const char* kOpen = "com.quandelmorrix.quicklook:action?open";
inline constexpr const char* kNewSelection = "com.quandelmorrix.quicklook:action?newselection";
inline constexpr const char* kMainDidFocus = "com.quandelmorrix.quicklook:action?mainDidFocus";
inline constexpr const char* kMainLostFocus = "com.quandelmorrix.quicklook:action?mainLostFocus";
inline constexpr const char* kClose = "com.quandelmorrix.quicklook:action?close";

inline constexpr const char* kRecordAccount = "data";
// The helper's one line on its standard output: it now hears the notifications.
inline constexpr const char* kReady = "ready";
// Its last line when it cannot show previews: this word, a space and the cause; then it ends
// with a failure code.
inline constexpr const char* kFailed = "failed";

}  // namespace quicklookmessages
