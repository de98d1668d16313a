#!/usr/bin/env bash
# The session file types of resources/desktop: in a MIME database of their own, a ".dedo" file
# that starts with the bundle's signature reads as a session bundle and any other ".dedo" file as
# a plain shared session; the desktop entry opens both.
#   session_file_types.sh RESOURCES_DESKTOP_DIR
set -euo pipefail
desktop=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/share/mime/packages"
cp "$desktop/rizi-divirur-sessions.xml" "$work/share/mime/packages/"
update-mime-database "$work/share/mime" 2>"$work/notes" || fail "the MIME database refused the session types: $(cat "$work/notes")"
printf 'TAVIBND2\0\0\0\2{}' >"$work/Shared session.dedo"
printf '{"version":1}' >"$work/plain.DEDO"
type_of() { XDG_DATA_HOME="$work/share" XDG_DATA_DIRS="$work/share:/usr/share" gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[[ $(type_of "$work/Shared session.dedo") == application/x-dedo-session-bundle ]] ||
    fail "a bundle reads as $(type_of "$work/Shared session.dedo")"
[[ $(type_of "$work/plain.DEDO") == application/x-dedo-session ]] || fail "a plain session reads as $(type_of "$work/plain.DEDO")"
mime_line=$(sed -n 's/^MimeType=//p' "$desktop/rizi-divirur.desktop")
for type in application/x-dedo-session application/x-dedo-session-bundle x-scheme-handler/com.varnel.zudovadudod; do
    [[ ";$mime_line" == *";$type;"* ]] || fail "the desktop entry does not open $type"
done
echo "a bundle and a plain session file are told apart, and the desktop entry opens both"
