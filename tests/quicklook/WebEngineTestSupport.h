#pragma once
// For test programs that run Qt WebEngine: include from one source file of the binary.
//
// Chromium renders in software here: the display has no GPU, and Mesa's GLX, which the GPU
// path loads and unloads again, leaves blocks that the leak check can then trace to no library.
// Set before main(), so Qt and Chromium read them when they start; the preview helper a test
// starts inherits them.

#include <QByteArray>
#include <cstdlib>

namespace dt::test::webengine {

inline const bool softwareRendering = [] {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    return true;
}();

}  // namespace dt::test::webengine

#if defined(__SANITIZE_ADDRESS__)
// Chromium frees some objects through a base of another size when a page closes; only that
// check is off in this binary, every other one stays as the environment sets it.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Chromium's browser side lives in this process and keeps what it made until exit, also through
// the device monitor (udev) and fonts (fontconfig) it alone uses here; their stacks end in those
// libraries. Only this binary, beside the suite's own suppressions file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}
#endif
