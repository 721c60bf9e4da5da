#!/usr/bin/env bash
# The main job on the bundled samples; grows as the deliverables land.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
echo "calvora: nothing to run on samples yet"
