#!/usr/bin/env bash
# The installed game as a player gets it: installed from the build tree
# (cmake --install) or unpacked from the Debian package (tools/package), then
# moved elsewhere. From there the game reads its own assets (the garage shows
# the catalogue's cars, a short race plays) and names itself with --version;
# the desktop entry and the AppStream file pass their validators; an assets
# folder the game cannot use is refused, naming it.
#   installed_tree_test.sh BUILD_DIR VERSION   install the build tree
#   installed_tree_test.sh --deb FILE.deb      unpack the package (CI, after tools/package)
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

if [ "$1" = --deb ]; then
  dpkg-deb -x "$2" "$work/root"
  mv "$work/root/usr" "$work/moved"
  version=$(dpkg-deb -f "$2" Version)
  # Its dependencies: the libraries the programs load, the GL loaders SDL
  # opens (desktop GL, EGL, OpenGL ES), and the font.
  depends=$(dpkg-deb -f "$2" Depends)
  for want in libsdl2 libbullet libcurl libc6 libfontconfig1 libfreetype6 libgl1 libegl1 libgles2 fonts-dejavu-core; do
    [[ "$depends" == *"$want"* ]] || fail "the package does not depend on $want: $depends"
  done
  # The fonts of other scripts are recommended.
  recommends=$(dpkg-deb -f "$2" Recommends)
  for want in fonts-noto-cjk fonts-symbola; do
    [[ "$recommends" == *"$want"* ]] || fail "the package does not recommend $want: $recommends"
  done
else
  cmake --install "$1" --prefix "$work/prefix" >/dev/null
  mv "$work/prefix" "$work/moved"
  version="$2"
fi
tree="$work/moved"
game="$tree/bin/overtake"
# Nothing but the tree's own assets: no variable names another folder.
unset OVERTAKE_ASSETS_DIR
export OVERTAKE_QUIET_LOG=1

for want in bin/overtake bin/overtake-leaderboard share/overtake/cars.json \
            share/overtake/Localizables/English/localizable.txt share/man/man6/overtake.6 \
            share/man/man1/overtake-leaderboard.1 share/doc/overtake/LICENSE \
            share/doc/overtake/THIRD-PARTY-NOTICES share/icons/hicolor/scalable/apps/*.svg \
            share/icons/hicolor/16x16/apps/*.png share/icons/hicolor/512x512/apps/*.png; do
  compgen -G "$tree/$want" >/dev/null || fail "the installed tree has no $want"
done

# --version: the project's version, and the commit when built from git.
for program in overtake overtake-leaderboard; do
  said=$("$tree/bin/$program" --version)
  [[ "$said" =~ ^$program\ ${version//./\\.}(\ \(commit\ [0-9a-f]+(-dirty)?\))?$ ]] ||
    fail "$program --version said '$said'"
done

# The garage shows the catalogue's second car, in English: the real
# catalogue and texts, not a stand-in car and keys.
cat > "$work/garage.script" <<'SCRIPT'
pref set-int IsPlayerNameSelected 1
pref set-text PlayerName Pat
scene load characterSelect
frames 2
expect text GarageButton/Text Garage
press GarageButton
expect text CarNamePanel/CarText Buggy
press RightButton
expect text CarNamePanel/CarText Hatch
SCRIPT
if ! out=$("$game" --headless --script "$work/garage.script" --data-dir "$work/data" --language English 2>&1); then
  fail "the garage script failed on the installed game:"; echo "$out"
fi

# A short race, driven by the autopilot.
if ! out=$("$game" --headless --autoplay endless:ocean --race-seconds 3 --no-progress \
             --data-dir "$work/data" --language English 2>&1) || [[ "$out" != *'"level":"Ocean"'* ]]; then
  fail "the installed game did not race:"; echo "$out"
fi
[[ "$out" != *"built-in"* ]] || fail "the race used a built-in stand-in: $out"

# The desktop entry's icon in every size, each PNG as large as its folder
# says, and the AppStream entry launching that desktop entry.
desktop=("$tree"/share/applications/*.desktop)
icon=$(sed -n 's/^Icon=//p' "${desktop[0]}")
[ -f "$tree/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 24 32 48 64 128 256 512; do
  png="$tree/share/icons/hicolor/${size}x$size/apps/$icon.png"
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png" 2>/dev/null || echo)
  [ "$(( (w3 << 8) + w4 ))x$(( (h3 << 8) + h4 ))" = "${size}x$size" ] && [ "${w1:-1}${w2:-1}${h1:-1}${h2:-1}" = 0000 ] ||
    fail "$png is not a ${size}x$size PNG"
done
grep -qF "<launchable type=\"desktop-id\">$(basename "${desktop[0]}")</launchable>" \
  "$tree"/share/metainfo/*.metainfo.xml || fail "the AppStream entry does not launch $(basename "${desktop[0]}")"
grep -qF "<release version=\"$version\"" "$tree"/share/metainfo/*.metainfo.xml ||
  fail "the AppStream entry has no release $version"

# The desktop's validators.
desktop-file-validate "$tree"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$tree"/share/metainfo/*.metainfo.xml >"$work/appstream" 2>&1 ||
  { fail "appstreamcli validate"; cat "$work/appstream"; }

# Assets the game cannot use are refused at start with exit code 2, naming
# the folder: the tree's own (not the source tree's behind it) and named
# ones.
cp -r "$tree/share/overtake" "$work/no-english"
rm -r "$work/no-english/Localizables/English"
refused() {  # WANT ARGS...: the game exits 2 saying WANT
  local want="$1" status=0
  shift
  out=$("$game" --headless --data-dir "$work/data" "$@" 2>&1) || status=$?
  [ "$status" = 2 ] && [[ "$out" == *"$want"* ]] || fail "$* gave $status: '$out', wanted '$want'"
}
refused "the assets folder $work/none is not a folder" --assets-dir "$work/none"
refused "the assets folder $work/no-english has no Localizables/English/localizable.txt" \
  --assets-dir "$work/no-english"
OVERTAKE_ASSETS_DIR="$work/no-english" refused "$work/no-english has no Localizables/English"
mv "$tree/share/overtake/cars.json" "$work/cars.json"
refused "the assets folder $tree/share/overtake has no cars.json (the installed game's"
exit $failed
