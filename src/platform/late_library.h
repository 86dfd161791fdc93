#pragma once

namespace vantry {

// Shared libraries the program calls but does not link: each is loaded by its file name when
// first used (dlopen), so it, its own dependencies and their symbol binding stay out of
// start-up. A user keeps a table of the entry points it calls, filled once with
// VANTRY_LOAD_LATE_LIBRARY into a function-local static (so safe from any thread). A library the
// program depends on that cannot be loaded, or lacks an entry point, ends the program with a log
// line naming the cause.
namespace LateLibrary {

// Loads the library (again: the loader counts, and returns the same handle).
void* open(const char* fileName);
void* entryPoint(void* handle, const char* fileName, const char* name);

}  // namespace LateLibrary

}  // namespace vantry

// Declares one table member per entry point, typed as the function the headers declare.
#define VANTRY_LATE_ENTRY_POINT(name) decltype(&::name) name = nullptr;
// Fills one member of `table` from `handle`, the library opened from `fileName`.
#define VANTRY_RESOLVE_LATE_ENTRY_POINT(name)         \
    table.name = reinterpret_cast<decltype(&::name)>( \
        ::vantry::LateLibrary::entryPoint(handle, fileName, #name));
// A table of type Type with every entry point of the X-macro ENTRY_POINTS resolved from the
// library `file`, loaded now; the value of a table's function-local static.
#define VANTRY_LOAD_LATE_LIBRARY(Type, file, ENTRY_POINTS)                     \
    [] {                                                                       \
        constexpr const char* fileName = file;                                 \
        [[maybe_unused]] void* handle = ::vantry::LateLibrary::open(fileName); \
        Type table;                                                            \
        ENTRY_POINTS(VANTRY_RESOLVE_LATE_ENTRY_POINT)                          \
        return table;                                                          \
    }()
