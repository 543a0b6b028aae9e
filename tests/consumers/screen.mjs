// Shows VKBULL.ANS (its code page 437 bytes decoded by Python's own codec) and VKBULL.UTF8ANS
// on the terminal BBS web front ends use, and compares the two screens cell by cell: the
// character, its colours and its attributes. Then the rows on screen must be ranking.json's
// rows, in the bulletin's columns and colours.
//   node screen.mjs VKBULL.ANS-as-UTF-8 VKBULL.UTF8ANS ranking.json
import { readFileSync } from 'node:fs';
import xterm from '@xterm/headless';

const [ansFile, utf8File, jsonFile] = process.argv.slice(2);
const ranking = JSON.parse(readFileSync(jsonFile, 'utf8'));
const lines = ranking.rows.length + 8;

async function show(bytes) {
  const term = new xterm.Terminal({ cols: 80, rows: lines, allowProposedApi: true });
  await new Promise((done) => term.write(bytes, done));
  return term.buffer.active;
}

function cellOf(buffer, x, y) {
  const c = buffer.getLine(y).getCell(x);
  return {
    chars: c.getChars(),
    width: c.getWidth(),
    fg: c.getFgColor(),
    fgMode: c.getFgColorMode(),
    bg: c.getBgColor(),
    bgMode: c.getBgColorMode(),
    bold: c.isBold(),
    dim: c.isDim(),
    italic: c.isItalic(),
    underline: c.isUnderline(),
    blink: c.isBlink(),
    inverse: c.isInverse(),
    invisible: c.isInvisible(),
  };
}

let failures = 0;
function fail(message) {
  console.error(message);
  failures += 1;
}

const ans = await show(new Uint8Array(readFileSync(ansFile)));
const utf8 = await show(new Uint8Array(readFileSync(utf8File)));
for (let y = 0; y < lines && failures < 10; y += 1) {
  for (let x = 0; x < 80; x += 1) {
    const a = JSON.stringify(cellOf(ans, x, y));
    const u = JSON.stringify(cellOf(utf8, x, y));
    if (a !== u) {
      fail(`cell ${x},${y}: VKBULL.ANS ${a}, VKBULL.UTF8ANS ${u}`);
      break;
    }
  }
}

const right = (value, width) => String(value).padStart(width);
const left = (value, width) => String(value).padEnd(width);
const expectLine = (y, text) => {
  const shown = ans.getLine(y).translateToString(true);
  if (shown !== text) fail(`line ${y}: ${JSON.stringify(shown)}, expected ${JSON.stringify(text)}`);
};
expectLine(0, '                          Valdemorkhast Player Ranking');
const frame = (l, j, r) =>
  '  ' + l + [3, 42, 7, 5, 6, 5].map((w) => '\u2550'.repeat(w)).join(j) + r;
expectLine(1, frame('\u2554', '\u2566', '\u2557'));
expectLine(3, frame('\u2560', '\u256c', '\u2563'));
ranking.rows.forEach((row, k) => {
  const cells = [
    right(row.rank, 3),
    left(row.name, 42),
    left(row.class ?? '', 7),
    ` ${right(row.level, 2)}  `,
    right(row.experience, 6),
    right(row.rooms_won, 5),
  ];
  const y = 4 + k;
  expectLine(y, `  \u2551${cells.join('\u2551')}\u2551`);
  // The values bold green, the frame between them bold blue, as the bulletin colours them.
  const separators = [2];
  for (const cell of cells) separators.push(separators.at(-1) + 1 + cell.length);
  for (let x = 2; x <= separators.at(-1); x += 1) {
    const c = cellOf(ans, x, y);
    const wanted = separators.includes(x) ? 4 : 2;
    if (c.fgMode !== 0x1000000 || c.fg !== wanted || !c.bold) {
      fail(`cell ${x},${y} ${JSON.stringify(c)}: not bold colour ${wanted}`);
      break;
    }
  }
});
expectLine(4 + ranking.rows.length, frame('\u255a', '\u2569', '\u255d'));
if (failures > 0) process.exit(1);
console.log(`xterm.js: ${ranking.rows.length} rows, ${lines * 80} cells the same in both`);
