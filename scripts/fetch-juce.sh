#!/usr/bin/env bash
# Fetches Debian's JUCE source package (full JUCE source with Debian's patches
# applied) into a cache folder and prints the unpacked path on the last line.
# The system's apt configuration is never touched: a private configuration in a
# temporary folder points apt at the same archive the machine already uses.
set -euo pipefail

JUCE_VERSION="${JUCE_VERSION:-8.0.6+ds-2}"
SUITE="trixie"
CACHE="${JUCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vedezi}"
DEST="$CACHE/juce-$JUCE_VERSION"

if [ -f "$DEST/.unpacked" ]; then
  echo "$DEST"
  exit 0
fi

for tool in apt-get dpkg-source; do
  command -v "$tool" >/dev/null || { echo "fetch-juce: $tool is missing (install dpkg-dev)" >&2; exit 1; }
done

# The archive's address comes from the machine's own sources list.
sources=/etc/apt/sources.list.d/debian.sources
uri=""
if [ -f "$sources" ]; then
  uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' "$sources")
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^(https?|ftp):/) { print $i; exit } }' /etc/apt/sources.list)
fi
[ -n "$uri" ] || { echo "fetch-juce: cannot find the Debian archive in the apt sources" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/etc/preferences.d" "$work/etc/apt.conf.d" "$work/src"
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
  "$uri" "$SUITE" > "$work/etc/juce.sources"
cat > "$work/apt.conf" <<CONF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$work/etc";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$work/etc/preferences.d";
Dir::State::Lists "$work/lists";
Dir::State::Status "/var/lib/dpkg/status";
Dir::Cache "$work/cache";
Dir::Cache::archives "$work/archives";
Acquire::Languages "none";
CONF
export APT_CONFIG="$work/apt.conf"
apt-get -q update >&2

available=$(apt-cache showsrc juce 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)
want="$JUCE_VERSION"
if ! apt-cache showsrc juce 2>/dev/null | grep -qx "Version: $JUCE_VERSION"; then
  case "$available" in
    8.0.*) echo "fetch-juce: $JUCE_VERSION is gone from $SUITE; taking $available instead" >&2
           want="$available"
           DEST="$CACHE/juce-$want"
           if [ -f "$DEST/.unpacked" ]; then echo "$DEST"; exit 0; fi ;;
    *) echo "fetch-juce: no JUCE 8.0.x source in $SUITE (found '${available:-none}')" >&2; exit 1 ;;
  esac
fi

(cd "$work/src" && apt-get -q source --download-only "juce=$want" >&2)
dsc=$(ls "$work/src"/*.dsc | head -n 1)
rm -rf "$DEST.tmp"
mkdir -p "$CACHE"
dpkg-source --no-check -x "$dsc" "$DEST.tmp" >&2
rm -rf "$DEST"
mv "$DEST.tmp" "$DEST"
touch "$DEST/.unpacked"
echo "$DEST"
