#!/usr/bin/env bash
# cmake/version.cmake on small trees: a git checkout names its commit (and
# -dirty once a file differs from it), a tree outside git only the version,
# and a header that would say the same is left untouched.
#   version_header_test.sh PATH/TO/version.cmake
set -euo pipefail
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

says() {  # TREE WANT: the header written for TREE holds the line WANT
  cmake -DVERSION=4.5.6 -DSOURCE_DIR="$1" -DOUT="$work/out.h" -P "$script"
  if ! grep -qxF "inline constexpr char kOvertakeVersion[] = \"$2\";" "$work/out.h"; then
    echo "version.cmake on $1: wanted \"$2\", wrote:"; cat "$work/out.h"; failed=1
  fi
}

mkdir -p "$work/plain" "$work/checkout"
says "$work/plain" "4.5.6"

git -C "$work/checkout" init -q
echo one > "$work/checkout/file"
git -C "$work/checkout" add file
git -C "$work/checkout" -c user.name=t -c user.email=t@t commit -qm one
commit=$(git -C "$work/checkout" rev-parse --short=12 HEAD)
says "$work/checkout" "4.5.6 (commit $commit)"
touch -d '2001-01-01' "$work/out.h"
says "$work/checkout" "4.5.6 (commit $commit)"
if [[ $(stat -c %Y "$work/out.h") != $(date -d '2001-01-01' +%s) ]]; then
  echo "version.cmake rewrote a header that already said the same"; failed=1
fi
echo two > "$work/checkout/file"
says "$work/checkout" "4.5.6 (commit $commit-dirty)"
# A folder inside a checkout is not that checkout's source tree.
mkdir -p "$work/checkout/sub"
says "$work/checkout/sub" "4.5.6"
exit $failed
