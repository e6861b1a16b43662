// Reads a JSON array of event streams on standard input, feeds each to
// eventsource-parser in random pieces, and writes for each stream the list
// of its events as [name, data] pairs.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const frontend = process.argv[2];
const { createParser } = createRequire(`${frontend}/package.json`)('eventsource-parser');

let seed = Number(process.argv[3] ?? 1);
const next = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed;
};

const streams = JSON.parse(readFileSync(0, 'utf8'));
const results = streams.map((stream) => {
  const events = [];
  const parser = createParser({ onEvent: (e) => events.push([e.event ?? 'message', e.data]) });
  for (let at = 0; at < stream.length; ) {
    const size = 1 + (next() % 12);
    parser.feed(stream.slice(at, at + size));
    at += size;
  }
  return events;
});
process.stdout.write(JSON.stringify(results));
