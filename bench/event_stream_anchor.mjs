// Times eventsource-parser on the stream in a file, fed in pieces of the given
// size, for the given number of passes; prints one time per pass (ns) and
// the count of events of the last pass.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const [frontend, file, pieceText, passesText] = process.argv.slice(2);
const { createParser } = createRequire(`${frontend}/package.json`)('eventsource-parser');
const stream = readFileSync(file, 'latin1');
const piece = Number(pieceText);
const times = [];
let events = 0;
for (let pass = 0; pass < Number(passesText); ++pass) {
  events = 0;
  const parser = createParser({ onEvent: () => ++events });
  const start = process.hrtime.bigint();
  for (let at = 0; at < stream.length; at += piece) parser.feed(stream.slice(at, at + piece));
  times.push(Number(process.hrtime.bigint() - start));
}
process.stdout.write(`${times.join(' ')}\n${events}\n`);
