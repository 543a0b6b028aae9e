#!/bin/sh
# Mystic: the nightly event's shell command. It runs the night in the game
# directory, publishes the ranking beside it and, after a complete night, copies
# two of the published files into Mystic's text directory under the names Mystic
# looks for: vkbull.ans (VKBULL.ANS) for ANSI callers, vkbull.asc (VKBULL.ASC,
# the plain table in which no name opens a pipe code) for the others. Each copy
# takes its place in one rename, so no caller sees half a bulletin. vkdata is
# found in /usr/local/bin (the .tar.gz) or /usr/bin (the .deb).
set -u
PATH=/usr/local/bin:/usr/bin:/bin${PATH:+:$PATH}
game=${VK_GAME:-/mystic/doors/valdemorkhast}
text=${VK_TEXT:-/mystic/text}
published=${VK_PUBLISHED:-$game.published}
vkdata=${VKDATA:-vkdata}

cd "$game" || exit 2
mkdir -p "$published" || exit 2
"$vkdata" night --publish "$published" || exit

copy() {
  cp "$published/$1" "$text/$2.new" && mv -f "$text/$2.new" "$text/$2"
}

[ -f "$published/VKBULL.ANS" ] || exit 0 # no players: no bulletin yet
copy VKBULL.ANS vkbull.ans && copy VKBULL.ASC vkbull.asc
