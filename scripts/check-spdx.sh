#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming the files, when a tracked source file does not carry the
# line "SPDX-License-Identifier: MIT" among its first three lines (where a
# #! line or a manual page's first comment may come before it):
#   scripts/check-spdx.sh
# Source files are the C and C++ sources and headers, CMake files and
# templates, pkg-config templates, linker scripts, shell and Python scripts,
# Makefiles, manual pages and debian/rules. Data (the fuzz corpus, JSON,
# images) and prose (Markdown, LICENSE, debian/'s control files) carry no
# such line; LICENSE and debian/copyright cover them.
set -euo pipefail
cd "$(dirname "$0")/.."

is_source() {
  case "$1" in
    *.c | *.cc | *.cpp | *.h | *.hpp | *.in | *.cmake | */CMakeLists.txt | CMakeLists.txt) return 0 ;;
    *.sh | *.py | *.map | */Makefile | Makefile | *.mk | *.[1-8] | debian/rules | .ci/run) return 0 ;;
  esac
  return 1
}

missing=()
checked=0
while IFS= read -r -d '' file; do
  is_source "$file" || continue
  # A file deleted but not yet committed is no longer part of the tree.
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  head -n 3 -- "$file" | grep -q 'SPDX-License-Identifier: MIT' && continue
  missing+=("$file")
done < <(git ls-files -z)

if [ ${#missing[@]} -ne 0 ]; then
  echo "These source files lack the line 'SPDX-License-Identifier: MIT' in their first three lines:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "Add it as a comment at the top, e.g. '// SPDX-License-Identifier: MIT' or '# SPDX-License-Identifier: MIT'." >&2
  exit 1
fi
echo "SPDX: all $checked source files carry the MIT licence line"
