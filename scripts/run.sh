#!/usr/bin/env bash
# Installs what is missing, builds, and starts Obscurio.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/prepare.sh" release
exec "$root/build/release/obscurio" "$@"
