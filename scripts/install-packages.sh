#!/bin/sh
# Installs the Debian packages of scripts/debian-packages.txt that are missing (as root);
# otherwise prints the command that would install them.
list="$(dirname "$0")/debian-packages.txt"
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
  apt-get update -q && apt-get install -y -q --no-install-recommends $missing
else
  echo "Missing Debian packages. Install them with:"
  echo "  sudo apt-get install$missing"
fi
