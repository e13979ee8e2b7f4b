#pragma once
// The preview's record is one keychain item for the whole session, as it is for a user: tests
// that hand records over take turns across processes, or their helpers read each other's. So do
// tests that launch or quit the program in-process: launching and quitting remove the record.

#include <QDir>
#include <QLockFile>
#include <gtest/gtest.h>

namespace dt::test::app {

class HandOverLock {
public:
    HandOverLock() : lock_(QDir::temp().filePath("dt-quicklook-handover.lock"))
    {
        lock_.setStaleLockTime(0);
        EXPECT_TRUE(lock_.tryLock(240000)) << "another preview test held the record too long";
    }

private:
    QLockFile lock_;
};

}  // namespace dt::test::app
