#!/bin/sh
# ENiGMA: the scheduled event's action. The scheduler sets no working directory
# and logs only a bad exit status, so this enters the game directory first and
# ends with vkdata's status; the night's line is in night.log among the
# backups, and what vkdata printed goes to vk-night.out beside them. After a
# complete night the ranking is published beside the game, and VKBULL.ANS and
# VKBULL.UTF8ANS (the same screen for UTF-8 terminals, which ENiGMA shows them
# in its place) are copied into the art directory, each in one rename. vkdata
# is found in /usr/local/bin (the .tar.gz) or /usr/bin (the .deb).
set -u
PATH=/usr/local/bin:/usr/bin:/bin${PATH:+:$PATH}
game=${VK_GAME:-/opt/enigma-bbs/doors/valdemorkhast}
art=${VK_ART:-/opt/enigma-bbs/art/general}
published=${VK_PUBLISHED:-$game.published}
vkdata=${VKDATA:-vkdata}
out=${VK_OUT:-$game.backups/vk-night.out}

cd "$game" || exit 2
mkdir -p "$(dirname "$out")" "$published" || exit 2
"$vkdata" night --publish "$published" >>"$out" 2>&1 || exit

copy() {
  cp "$published/$1" "$art/$1.new" && mv -f "$art/$1.new" "$art/$1"
}

[ -f "$published/VKBULL.ANS" ] || exit 0 # no players: no bulletin yet
copy VKBULL.ANS && copy VKBULL.UTF8ANS
