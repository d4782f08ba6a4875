#!/bin/sh
# Installs the Debian packages of a package list that are missing: as root with apt-get,
# otherwise it prints the command that would install them.
#
#   scripts/install-packages.sh [LIST]      LIST: one package a line, '#' starts a comment;
#                                           scripts/debian-packages.txt by default
#
# Exits 0 when nothing is missing or the install succeeded, 1 when packages are still missing
# (not root, or apt-get failed), 2 when the list cannot be read.
list="${1:-$(dirname "$0")/debian-packages.txt}"
if [ ! -r "$list" ] || [ -d "$list" ]; then
  echo "install-packages.sh: cannot read the package list $list" >&2
  exit 2
fi
missing=""
for package in $(sed -e 's/#.*//' "$list"); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends $missing && exit 0
  echo "Could not install the missing Debian packages. Install them with:" >&2
else
  echo "Missing Debian packages. Install them with:" >&2
fi
echo "  sudo apt-get install$missing" >&2
exit 1
