#pragma once

namespace vantry {

// Ends the program with a message naming the caller unless it runs on the main thread.
// Published fields, their change signals and app-wide notifications belong to the main
// thread; a call from anywhere else is a fault to find at once, not a race to chase later.
void assertMainThread(const char* function, const char* file, int line);

}  // namespace vantry

// On in every build (the test build included) unless VANTRY_NO_MAIN_THREAD_CHECKS is
// defined, which the build does only when asked to (VANTRY_MAIN_THREAD_CHECKS=OFF).
#ifdef VANTRY_NO_MAIN_THREAD_CHECKS
#define VANTRY_ASSERT_MAIN_THREAD() ((void)0)
#else
#define VANTRY_ASSERT_MAIN_THREAD() ::vantry::assertMainThread(__func__, __FILE__, __LINE__)
#endif
