#!/usr/bin/env bash
# Builds one test program with AddressSanitizer in a build folder of its own, then runs it
# isolated like every other test (run-isolated.sh). Only that program and what it links are
# built there; the compiler cache makes later runs quick.
# Arguments: source folder, sanitizer build folder, test target, test label, then the
# settings handed to CMake for that folder.
set -euo pipefail
source_dir=$1 build_dir=$2 target=$3 label=$4
shift 4

log="$build_dir.log"
if ! { cmake -S "$source_dir" -B "$build_dir" -DVANTRY_SANITIZE=address "$@" &&
       cmake --build "$build_dir" --target "$target" -j 4; } >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "The AddressSanitizer build of $target failed (whole log: $log)" >&2
  exit 1
fi

# Any report fails the run; leaks count too, since a session kept alive by its own work
# would show as one.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
exec "$source_dir/tests/support/run-isolated.sh" "$label" "$build_dir/tests/$target"
