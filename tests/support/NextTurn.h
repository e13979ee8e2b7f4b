#pragma once
// Waiting for the announcements that models make "one turn later" on the event loop.

namespace dt::test {

// Runs the event loop until what was posted to it before the call has run; answers false
// if that took more than `timeoutMs`.
bool nextTurn(int timeoutMs = 10000);

}  // namespace dt::test
