#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: shellcheck over every shell script in the tree, followed into the files they source
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh lint

# Every tracked file that is a shell script, by its name or by its first line.
scripts=()
while IFS= read -r file; do
    if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$'; then scripts+=("$file"); fi
done < <(git ls-files)
# The paths that the scripts' "shellcheck source=" lines give are from the
# top of the tree, where this runs.
shellcheck --external-sources "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no findings"
