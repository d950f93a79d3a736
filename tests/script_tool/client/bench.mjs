// Time from a didChange of a 5,000-line script to its publishDiagnostics,
// measured through a real client over 100 edits.
// Usage: node bench.mjs <path of quorin_script>
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { StreamMessageReader, StreamMessageWriter, createMessageConnection } from 'vscode-jsonrpc/node.js';
import {
  InitializeRequest, InitializedNotification, ShutdownRequest, ExitNotification,
  DidOpenTextDocumentNotification, DidChangeTextDocumentNotification,
  PublishDiagnosticsNotification,
} from 'vscode-languageserver-protocol';

const child = spawn(process.argv[2], ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
const connection = createMessageConnection(
  new StreamMessageReader(child.stdout), new StreamMessageWriter(child.stdin));
let waiting = null;
connection.onNotification(PublishDiagnosticsNotification.type, () => {
  const done = waiting;
  waiting = null;
  if (done) done();
});
connection.listen();

const lines = ['modulo Grande', ''];
for (let i = 0; lines.length < 5000; ++i) {
  lines.push(`funcao f${i}(a: inteiro): inteiro`, `    se a > ${i} entao`,
    `        retorne a - ${i}`, '    fim', `    retorne a + ${i}`, 'fim');
}
const base = lines.slice(0, 5000);
const uri = 'file:///tmp/bench/grande.qsl';

await connection.sendRequest(InitializeRequest.type, { processId: process.pid, rootUri: null, capabilities: {} });
await connection.sendNotification(InitializedNotification.type, {});
let published = new Promise((resolve) => { waiting = resolve; });
await connection.sendNotification(DidOpenTextDocumentNotification.type,
  { textDocument: { uri, languageId: 'quorinscript', version: 1, text: base.join('\n') + '\n' } });
await published;

const times = [];
for (let edit = 0; edit < 100; ++edit) {
  const text = base.slice();
  text[2 + (edit * 37) % 4990] += ` // edicao ${edit}`;
  published = new Promise((resolve) => { waiting = resolve; });
  const start = performance.now();
  await connection.sendNotification(DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: edit + 2 }, contentChanges: [{ text: text.join('\n') + '\n' }] });
  await published;
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const pick = (q) => times[Math.min(times.length - 1, Math.ceil(q * times.length) - 1)];
console.log(`lsp didChange->publishDiagnostics 5000 linhas: p50 ${pick(0.5).toFixed(2)} ms, p95 ${pick(0.95).toFixed(2)} ms (meta p95 < 30 ms)`);

await connection.sendRequest(ShutdownRequest.type);
await connection.sendNotification(ExitNotification.type);
connection.dispose();
