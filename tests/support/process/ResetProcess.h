#pragma once

#include <gtest/gtest.h>

namespace PlomTest {

// Puts every process-wide service back to its first state: the scene with its registries, time,
// screen, application and system info, host messages, the engine singleton and its services
// record, the download scheduler, the zip helper, the scene helpers' shared position array and
// sprite source, the HTTP client, tweens, bundle and asset queues, rendering, the web camera's
// provider, sorting layers, sound, the window with its input feed, recorder and replay, the
// clipboard, the crash reporter, the Java bridge and the native library.
// The one reset of the test tree: every fixture calls it before and after its test, and a service
// that becomes process-wide adds itself here. Main thread only.
void ResetProcess();

// A fixture base that resets the process around each test (before SetUp, after TearDown), so a
// derived fixture need not remember to.
class ProcessTest : public ::testing::Test {
protected:
    ProcessTest() { ResetProcess(); }
    ~ProcessTest() override { ResetProcess(); }
};

}  // namespace PlomTest
