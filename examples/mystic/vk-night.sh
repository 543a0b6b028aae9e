#!/bin/sh
# Mystic: the nightly event's shell command. It runs the night in the game
# directory and, after a complete night (VKBULL included), copies the bulletins
# into Mystic's text directory under the names Mystic looks for: vkbull.ans for
# ANSI callers, vkbull.asc (from VKBULL.MSG) for the others. Each copy takes its
# place in one rename, so no caller sees half a bulletin. vkdata is found in
# /usr/local/bin (the .tar.gz) or /usr/bin (the .deb).
set -u
PATH=/usr/local/bin:/usr/bin:/bin${PATH:+:$PATH}
game=${VK_GAME:-/mystic/doors/valdemorkhast}
text=${VK_TEXT:-/mystic/text}
vkdata=${VKDATA:-vkdata}

cd "$game" || exit 2
"$vkdata" night || exit

# The bulletins are in lower case where the game's files all are.
found() {
  for name in "$@"; do
    if [ -f "$name" ]; then
      printf '%s\n' "$name"
      return 0
    fi
  done
  return 1
}
copy() {
  cp "$1" "$text/$2.new" && mv -f "$text/$2.new" "$text/$2"
}

ans=$(found VKBULL.ANS vkbull.ans) || exit 0 # no players: no bulletin yet
msg=$(found VKBULL.MSG vkbull.msg) || exit 0
copy "$ans" vkbull.ans && copy "$msg" vkbull.asc
