#!/bin/sh
# The machine's floor sees only itself, the standard library and the host's interface headers:
# each file of cpu/, memory/, video/, devices/, disk/, machine/ and cards/ (with its cards' own
# folders) under the source folder $1 may include "cpu/...", "memory/...", "video/...",
# "devices/...", "disk/...", "machine/...", "cards/..." (a card's own folder too),
# "host/NAME.h" (not a host's own folder) and <name> headers without an extension. Any other
# include (the program's shell/, frame/, debugger/, resources/, a host's implementation, a
# toolkit's or a platform's header) is printed and the exit status is 1; the build stops there.
set -u
root=${1:?usage: check-layers.sh SOURCE_FOLDER}
status=0
cards=$(cd "$root" && for card in cards/*/; do [ -d "$card" ] && echo "${card%/}"; done)
for folder in cpu memory video devices disk machine cards $cards; do
  [ -d "$root/$folder" ] || continue
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
    [ -f "$file" ] || continue
    bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" |
          grep -vE '#[[:space:]]*include[[:space:]]*("(cpu|memory|video|devices|disk|machine)/[A-Za-z0-9_]+\.h"|"cards/([A-Za-z0-9_]+/)?[A-Za-z0-9_]+\.h"|"host/[A-Za-z0-9_]+\.h"|<[a-z_]+>)')
    if [ -n "$bad" ]; then
      echo "$bad" | while IFS= read -r line; do
        echo "${file#"$root"/}:$line: the machine includes a header outside its floor" >&2
      done
      status=1
    fi
  done
done
exit $status
