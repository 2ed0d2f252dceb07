// The reference for the full sync: JSON.stringify of the same document in
// Node. Parsing is not timed. Prints one JSON object: {"<file>": ns, ...}.
'use strict';
const fs = require('fs');

const runs = 5;
const result = {};
for (const file of process.argv.slice(2)) {
  const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
  JSON.stringify(doc); // warm-up
  let total = 0n;
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    JSON.stringify(doc);
    total += process.hrtime.bigint() - start;
  }
  result[file] = Number(total / BigInt(runs));
}
console.log(JSON.stringify(result));
