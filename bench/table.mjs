// Turns the benchmark's JSON lines into a table and a JSON document.
import { readFileSync, writeFileSync } from 'node:fs';

const [, , school, file] = process.argv;
const rows = readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
writeFileSync(file.replace(/\.jsonl$/, '.json'), JSON.stringify({ school, rows }, null, 1));
const pad = (s, n) => String(s).padEnd(n);
const num = (v) => (v === undefined ? '' : v.toFixed(1));
console.log(`\n${school} school`);
console.log(pad('figure', 64) + pad('median ms', 11) + pad('p95 ms', 9) + pad('max ms', 9) + 'other');
for (const r of rows) {
  let other = r.bytes !== undefined ? (r.bytes < 1e4 ? `${r.bytes} bytes on the wire` : `${(r.bytes / 1e6).toFixed(2)} MB on the wire`)
    : r.cpu_ms !== undefined ? `${r.cpu_ms.toFixed(1)} ms CPU each`
    : r.value_mb !== undefined ? `${r.value_mb} MB` : r.value !== undefined ? `${(r.value / 1e6).toFixed(2)} MB` + (r.runs ? ' package' : '') : '';
  // A goal is met when 95 of 100 runs stay under it.
  if (r.goal_ms !== undefined) other += `${other ? ' · ' : ''}goal < ${r.goal_ms} ms: ${r.p95_ms < r.goal_ms ? 'met' : 'MISSED'}`;
  console.log(pad(r.name, 64) + pad(num(r.median_ms), 11) + pad(num(r.p95_ms), 9) + pad(num(r.max_ms), 9) + other);
}
