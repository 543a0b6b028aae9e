#!/bin/sh
# ENiGMA: the scheduled event's action. The scheduler sets no working directory
# and logs only a bad exit status, so this enters the game directory first and
# ends with vkdata's status; the night's line is in night.log among the
# backups, and what vkdata printed goes to vk-night.out beside them. vkdata is
# found in /usr/local/bin (the .tar.gz) or /usr/bin (the .deb).
set -u
PATH=/usr/local/bin:/usr/bin:/bin${PATH:+:$PATH}
game=${VK_GAME:-/opt/enigma-bbs/doors/valdemorkhast}
vkdata=${VKDATA:-vkdata}
out=${VK_OUT:-$game.backups/vk-night.out}

cd "$game" || exit 2
mkdir -p "$(dirname "$out")" || exit 2
"$vkdata" night >>"$out" 2>&1
