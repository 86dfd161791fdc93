#!/usr/bin/env bash
# Fails when a C++ file of src/, tests/ or bench/ differs from what clang-format makes of it
# (.clang-format at the top). Fix with: clang-format -i <file>
set -euo pipefail
clang_format=${1:-clang-format}
cd "$(dirname "$0")/.."
find src tests bench -name node_modules -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 "$clang_format" --style=file --dry-run -Werror
