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

# The test programs' sources as they stood when the line was added
# everywhere else: they were being rewritten at the time, and take the line
# with that work. Until then they are named here, not failed; any other
# file, a new test among them, must carry the line.
pending=(
  tests/agents/main.cpp tests/alloc_failure_test.cpp tests/ber_test.cpp tests/client_agents_test.cpp
  tests/client_snmpd_test.cpp tests/client_test.cpp tests/e2e/responder.cpp tests/failing_alloc_preload.cpp
  tests/message_test.cpp tests/notification_test.cpp tests/numbers_test.cpp tests/oid_test.cpp
  tests/parser_test.cpp tests/pdu_test.cpp tests/send_trap_failure_test.cpp tests/strict_reader/messages.cpp
  tests/strings_test.cpp tests/support/agents.cpp tests/support/bytes.cpp tests/support/messages.cpp
  tests/support/peer.cpp tests/support/wire.cpp tests/transport_test.cpp tests/usage_test.cpp
  tests/windows/winsock_test.cpp
)
is_pending() {
  local p
  for p in "${pending[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

missing=()
waiting=()
checked=0
while IFS= read -r -d '' file; do
  is_source "$file" || continue
  # A file deleted but not yet committed is no longer part of the tree.
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  head -n 3 -- "$file" | grep -q 'SPDX-License-Identifier: MIT' && continue
  if is_pending "$file"; then waiting+=("$file"); else missing+=("$file"); fi
done < <(git ls-files -z)

if [ ${#waiting[@]} -ne 0 ]; then
  echo "SPDX: ${#waiting[@]} test sources still lack the line (they take it with the tests' rewrite): ${waiting[*]}"
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "These source files lack the line 'SPDX-License-Identifier: MIT' in their first three lines:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "Add it as a comment at the top, e.g. '// SPDX-License-Identifier: MIT' or '# SPDX-License-Identifier: MIT'." >&2
  exit 1
fi
echo "SPDX: $((checked - ${#waiting[@]})) of $checked source files carry the MIT licence line, and no other lacks it"
