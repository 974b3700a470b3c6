#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step: the shared library's ABI (types and layouts, not only symbols) against the one recorded for its SONAME in abi/, with abidiff; then the check shown to catch a field added to Request
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh abi
started=$(date +%s)
# build-shared is the package step's shared build, which is reused as it stands.
bash scripts/abi.sh check build-shared
echo "ABI check: $(($(date +%s) - started)) s"
bash tests/abi_check_test.sh
echo "ABI step: $(($(date +%s) - started)) s"
