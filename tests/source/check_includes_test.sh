#!/usr/bin/env bash
# tools/check-includes on small trees of one file each: what it lets through,
# what it refuses, and that a refusal names the file and the include.
#   check_includes_test.sh PATH/TO/check-includes
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | the line in it | pass or fail | what the output says [| another
# file | the line in it]
cases=(
  'hud/ui_manager.h|#include "race/ui_event.h"|fail|src/hud/ui_manager.h:1: includes "race/ui_event.h", but race stands above hud'
  'race/level_manager.cpp|#include "hud/ui_manager.h"|pass|'
  'online/player_name_manager.cpp|  #  include "menu/garage.h"|fail|src/online/player_name_manager.cpp:1: includes "menu/garage.h"'
  'menu/garage.cpp|#include "scenes/scenes.h"|fail|includes "scenes/scenes.h", but scenes stands above menu'
  'app/main.cpp|#include "scenes/scenes.h"|pass|'
  'platform/engine/log.h|#include "vocabulary/pref_keys.h"|fail|src/platform/engine/log.h:1: includes "vocabulary/pref_keys.h"'
  'vocabulary/locations.h|#include "race/level.h"|fail|but race stands above vocabulary'
  'vocabulary/locations.h|#include "platform/engine/log.h"|pass|'
  'gadgets/gadget.h|#include "platform/engine/log.h"|fail|src/gadgets has no place in the layer order'
  'race/car_wrapper.cpp|#include <SDL.h>|fail|game code includes third-party headers'
  'platform/render/window.cpp|#include <SDL.h>|pass|'
  'platform/audio/audio_system.h|#include "platform/engine/engine.h"|fail|src/platform/audio/audio_system.h:1: includes "platform/engine/engine.h"'
  'platform/audio/audio_system.cpp|#include "platform/engine/engine.h"|pass|'
  'race/level_manager.h|#include "race/game_manager.h"|fail|src/race/game_manager.h:1: includes "race/level_manager.h"|race/game_manager.h|#include "race/level_manager.h"'
  'race/level_manager.cpp|#include "race/game_manager.h"|pass||race/game_manager.cpp|#include "race/level_manager.h"'
)

failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r file line expect says file2 line2 <<<"$row"
  rm -rf "$work/src"
  mkdir -p "$work/src/$(dirname "$file")"
  echo "$line" >"$work/src/$file"
  if [ -n "$file2" ]; then
    mkdir -p "$work/src/$(dirname "$file2")"
    echo "$line2" >"$work/src/$file2"
  fi
  set +e
  out=$("$check" "$work/src" 2>&1)
  rc=$?
  set -e
  got=pass
  [ $rc -eq 0 ] || got=fail
  if [ "$got" != "$expect" ] || [[ "$out" != *"$says"* ]]; then
    echo "FAILED: src/$file with '$line': expected $expect saying '$says', got $got:"
    echo "$out"
    failed=1
  fi
done
exit $failed
