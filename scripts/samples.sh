#!/usr/bin/env bash
# The main job on the bundled samples; grows as the deliverables land.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
echo "== part script calling a script module"
"$bin/calvora" script run "$here/samples/scripts/part.qxs"
echo "== built-in modules sample"
"$bin/calvora" script run "$here/samples/modules/modules.qxs"
