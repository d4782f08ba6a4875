#!/bin/sh
# The machine's floor sees only itself, the standard library and the host's interface headers:
# each file of cpu/, memory/, video/, devices/, disk/, machine/ and cards/ (with its cards' own
# folders) under the source folder $1 may include "cpu/...", "memory/...", "video/...",
# "devices/...", "disk/...", "machine/...", "cards/..." (a card's own folder too),
# "host/NAME.h" (not a host's own folder) and <name> headers without an extension. Any other
# include (the program's shell/, frame/, debugger/, resources/, a host's implementation, a
# toolkit's or a platform's header) is printed and the exit status is 1; the build stops there.
# So is a use, outside comments and string literals, of the host's message box, its file
# dialogs or the frame window: the machine returns what happened and the program tells the user.
set -u
root=${1:?usage: check-layers.sh SOURCE_FOLDER}
status=0

# The include lines of file $1 that reach outside the machine's floor.
outside_includes() {
  grep -nE '^[[:space:]]*#[[:space:]]*include' "$1" |
    grep -vE '#[[:space:]]*include[[:space:]]*("(cpu|memory|video|devices|disk|machine)/[A-Za-z0-9_]+\.h"|"cards/([A-Za-z0-9_]+/)?[A-Za-z0-9_]+\.h"|"host/[A-Za-z0-9_]+\.h"|<[a-z_]+>)'
}

# The lines of file $1 that name one of the program's dialog calls in code, as "N:line".
dialog_calls() {
  awk '
    # The line with comments and the contents of string and character literals blanked.
    function code(line,    out, i, c, pair, previous) {
      out = ""
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        pair = substr(line, i, 2)
        if (inComment) {
          if (pair == "*/") { inComment = 0; i++ }
          continue
        }
        if (quote != "") {
          if (c == "\\") i++
          else if (c == quote) quote = ""
          continue
        }
        if (pair == "//") break
        if (pair == "/*") { inComment = 1; i++; continue }
        # a quote after a digit is a digit separator (1'"'"'000), not a character literal
        if (c == "\"" || (c == "'"'"'" && previous !~ /[0-9A-Za-z_]/)) quote = c
        out = out c
        previous = c
      }
      quote = ""  # a literal ends with its line
      return out
    }
    code($0) ~ /(^|[^A-Za-z0-9_])(HostMessageBox|HostOpenFileDialog|HostSaveFileDialog|HostGetFrameWindow)([^A-Za-z0-9_]|$)/ {
      print FNR ":" $0
    }
  ' "$1"
}

# Prints each "N:line" of standard input as a finding in file $1 with the reason $2.
report() {
  while IFS= read -r line; do
    echo "$1:$line: $2" >&2
  done
}

cards=$(cd "$root" && for card in cards/*/; do [ -d "$card" ] && echo "${card%/}"; done)
for folder in cpu memory video devices disk machine cards $cards; do
  [ -d "$root/$folder" ] || continue
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
    [ -f "$file" ] || continue
    name=${file#"$root"/}
    bad=$(outside_includes "$file")
    if [ -n "$bad" ]; then
      echo "$bad" | report "$name" "the machine includes a header outside its floor"
      status=1
    fi
    bad=$(dialog_calls "$file")
    if [ -n "$bad" ]; then
      echo "$bad" | report "$name" "the machine calls a dialog or the frame window, which only the program does"
      status=1
    fi
  done
done
exit $status
