#!/usr/bin/env bash
# scripts/run-doc-commands.sh - runs the commands a document prints, exactly
# as printed: every fenced sh block that follows a line `<!-- run: NAME -->`,
# in order, from the repository's root, stopping at the first failure.
# Usage: scripts/run-doc-commands.sh docs/windows.md windows
set -euo pipefail
cd "$(dirname "$0")/.."
document=$1
name=$2

# The marker must sit on the line right before the block's opening fence.
commands=$(awk -v marker="<!-- run: $name -->" '
  inside { if ($0 == "```") { inside = 0; blocks++ } else print; next }
  armed { armed = 0; if ($0 == "```sh") inside = 1; next }
  $0 == marker { armed = 1 }
  END { exit blocks ? 0 : 1 }
' "$document") || { echo "$document has no block marked '$name'" >&2; exit 1; }

echo "== The commands of $document marked '$name'"
bash -euxo pipefail -c "$commands"
