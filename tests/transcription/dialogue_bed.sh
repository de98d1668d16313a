# Sourced by the transcription tools' end-to-end runs: skips (status 77) without flite, which
# speaks the dialogues; sets `here` (this folder) and `work` (a temporary folder removed on exit);
# `fail MESSAGE` ends the run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v flite >/dev/null; then
    echo "flite is missing: skipped (scripts/install-deps brings it)" >&2
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
