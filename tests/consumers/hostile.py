"""Gives the players of a `vkdata dump PLAYER.DAT` (standard input) hostile names, one each in
turn, and prints the records for `vkdata load`: the codes of every BBS package the bulletins
meet, markup, a name of 41 bytes and the upper half of code page 437."""

import json
import sys

NAMES = [
    "@HANGUP@", "@EXEC:SMURF@", "@EXEC_XTRN:DOOR@", "@TYPE:../../ctrl/main.ini@",
    "@INCLUDE:x@", "@MENU:main@", "@GOTOXY:1,1@", "@PAUSE@@CLS@", "@~Click~;x@",
    "@X1F@X4Eparty@USER@", "a@b@c@d", "bob@home", "|CL|PA|00|23|07", "CLAUDE", "PAUL",
    "|[X01|[Y01|DE", "%UN%BN%TL1", "100% sure | tested", "$D50=$C10", "\x035heart |#1wwiv",
    "\x01L\x01P ctrl-a", "<script>alert(1)</script>", "\"quoted\" & 'single' </td>",
    "@" + "N" * 39 + "@", bytes(range(0x80, 0x80 + 41)).decode("cp437"),
    bytes(range(0xD7, 0x100)).decode("cp437"),
]

for k, line in enumerate(sys.stdin):
    record = json.loads(line)
    record["pc_name"] = NAMES[k % len(NAMES)]
    # Levels of two digits keep every cell at its width.
    record["level"] = 90 - k % 80
    print(json.dumps(record))
