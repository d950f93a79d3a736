// Drives `quorin_script --lsp` with a real language-server client.
// Usage: node e2e.mjs <path of quorin_script>
import { spawn, spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { StreamMessageReader, StreamMessageWriter, createMessageConnection } from 'vscode-jsonrpc/node.js';
import {
  InitializeRequest, InitializedNotification, ShutdownRequest, ExitNotification,
  DidOpenTextDocumentNotification, DidChangeTextDocumentNotification,
  PublishDiagnosticsNotification, DocumentFormattingRequest, HoverRequest,
  DefinitionRequest, CompletionRequest,
} from 'vscode-languageserver-protocol';

const program = process.argv[2];
const child = spawn(program, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
const connection = createMessageConnection(
  new StreamMessageReader(child.stdout), new StreamMessageWriter(child.stdin));
// A server that ends before the shutdown leaves a request unanswered, and
// Node would then end silently (code 13) with nothing to read in the log:
// the early end is said, and the pending request fails with it.
let shuttingDown = false;
child.on('exit', (code, signal) => {
  if (shuttingDown) return;
  console.error(`o servidor terminou antes do fim do teste (codigo ${code}, sinal ${signal})`);
  process.exitCode = 1;
  connection.dispose();
});

const waiting = [];
connection.onNotification(PublishDiagnosticsNotification.type, (params) => {
  const next = waiting.shift();
  if (next) next(params);
});
const nextDiagnostics = () => new Promise((resolve) => waiting.push(resolve));
connection.listen();

const uri = 'file:///tmp/quorin%20e2e/principal.qsl';
const init = await connection.sendRequest(InitializeRequest.type,
  { processId: process.pid, rootUri: null, capabilities: {} });
assert.equal(init.serverInfo.name, 'quorin_script');
assert.equal(init.capabilities.textDocumentSync.change, 1);
assert.equal(init.capabilities.documentFormattingProvider, true);
await connection.sendNotification(InitializedNotification.type, {});

let published = nextDiagnostics();
await connection.sendNotification(DidOpenTextDocumentNotification.type, {
  textDocument: { uri, languageId: 'quorinscript', version: 1, text: 'modulo Principal\nx = "sem fim\n' },
});
let diagnostics = await published;
assert.equal(diagnostics.uri, uri);
assert.ok(diagnostics.diagnostics.length >= 1, 'an unterminated text is reported');
assert.equal(diagnostics.diagnostics[0].severity, 1);
assert.equal(diagnostics.diagnostics[0].range.start.line, 1);

const fixed = 'modulo Principal\n\n\nconstante LIMITE=10\n';
published = nextDiagnostics();
await connection.sendNotification(DidChangeTextDocumentNotification.type, {
  textDocument: { uri, version: 2 }, contentChanges: [{ text: fixed }],
});
diagnostics = await published;
assert.deepEqual(diagnostics.diagnostics, [], JSON.stringify(diagnostics));

const edits = await connection.sendRequest(DocumentFormattingRequest.type,
  { textDocument: { uri }, options: { tabSize: 4, insertSpaces: true } });
assert.equal(edits.length, 1);
assert.equal(edits[0].newText, 'modulo Principal\n\nconstante LIMITE = 10\n');
assert.deepEqual(edits[0].range, { start: { line: 0, character: 0 }, end: { line: 4, character: 0 } });

// Completion offers the keywords first, then the document's own names.
const named = 'modulo Principal\n\nconstante LIMITE = 10\nregistro Ponto\n  x: real\nfim\n' +
  'p: Ponto\nao iniciar\n  p.x = LIMITE\n  fisica.impulso(c, v)\nfim\n';
published = nextDiagnostics();
await connection.sendNotification(DidChangeTextDocumentNotification.type, {
  textDocument: { uri, version: 3 }, contentChanges: [{ text: named }],
});
// The checker's problems: an integer stored in a real field, and a world
// call outside the hook it belongs to (message and hint on two lines).
diagnostics = await published;
assert.deepEqual(diagnostics.diagnostics.map((d) => [d.range.start.line, d.severity]),
  [[8, 1], [9, 1]], JSON.stringify(diagnostics));
assert.ok(diagnostics.diagnostics[1].message.includes('\n'));
const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
const items = await connection.sendRequest(CompletionRequest.type, at(1, 0));
assert.deepEqual(items[0], { label: 'se', kind: 14 });
assert.ok(items.some((item) => item.label === 'constante' && item.kind === 14));
assert.deepEqual(items[54], { label: 'LIMITE', kind: 6, detail: 'constante LIMITE: ' });
// After "p." the fields of its record; after "fisica." the world's functions.
assert.deepEqual(await connection.sendRequest(CompletionRequest.type, at(8, 4)),
  [{ label: 'x', kind: 5, detail: 'x: real' }]);
const physics = await connection.sendRequest(CompletionRequest.type, at(9, 9));
assert.ok(physics.some((item) => item.label === 'impulso' && item.kind === 3
  && item.detail === 'fisica.impulso(corpo: corpo, impulso: vetor3)'), JSON.stringify(physics));

const hover = await connection.sendRequest(HoverRequest.type, at(9, 12));
assert.deepEqual(hover, {
  contents: { kind: 'plaintext', value: 'fisica.impulso(corpo: corpo, impulso: vetor3)' },
  range: { start: { line: 9, character: 9 }, end: { line: 9, character: 16 } },
});
assert.equal((await connection.sendRequest(HoverRequest.type, at(6, 4))).contents.value,
  'registro Ponto');
assert.deepEqual(await connection.sendRequest(DefinitionRequest.type, at(8, 10)), {
  uri, range: { start: { line: 2, character: 0 }, end: { line: 2, character: 9 } },
});
assert.equal(await connection.sendRequest(DefinitionRequest.type, at(1, 0)), null);

// Imports read from disk, in a workspace folder whose name holds a letter
// outside ASCII and a blank, under the URIs the client makes of its paths
// (without a drive letter: the Windows program under Wine resolves them on
// its current drive, which maps this system's root).
const base = mkdtempSync(join(tmpdir(), 'quorin-e2e-'));
try {
  const workspace = join(base, '\u00c1rea de teste');
  mkdirSync(workspace);
  writeFileSync(join(workspace, 'util.qsl'), 'modulo Util\n\nconstante PASSO = 2\n');
  const main = pathToFileURL(join(workspace, 'principal.qsl')).href;
  assert.ok(main.startsWith('file:///') && main.includes('/%C3%81rea%20de%20teste/'), main);
  published = nextDiagnostics();
  await connection.sendNotification(DidOpenTextDocumentNotification.type, {
    textDocument: {
      uri: main, languageId: 'quorinscript', version: 1,
      text: 'modulo Principal\nimportar "util"\nconstante DOBRO: inteiro = PASSO * 2\n',
    },
  });
  diagnostics = await published;
  assert.deepEqual(diagnostics.diagnostics, [], JSON.stringify(diagnostics));
  const definition = await connection.sendRequest(DefinitionRequest.type,
    { textDocument: { uri: main }, position: { line: 2, character: 29 } });
  assert.deepEqual(definition, {
    uri: pathToFileURL(join(workspace, 'util.qsl')).href,
    range: { start: { line: 2, character: 0 }, end: { line: 2, character: 9 } },
  });
  // A module that is not on disk is reported, so the check above saw the file.
  published = nextDiagnostics();
  await connection.sendNotification(DidChangeTextDocumentNotification.type, {
    textDocument: { uri: main, version: 2 },
    contentChanges: [{ text: 'modulo Principal\nimportar "falta"\n' }],
  });
  diagnostics = await published;
  assert.equal(diagnostics.diagnostics.length, 1, JSON.stringify(diagnostics));

  // The console command reads the same folder, the import included.
  const file = join(workspace, 'principal.qsl');
  writeFileSync(file, 'modulo Principal\nimportar "util"\nconstante DOBRO: inteiro = PASSO * 2\n');
  const verified = spawnSync(program, ['verificar', file], { encoding: 'utf8' });
  assert.equal(verified.status, 0, verified.stderr);
  assert.ok(verified.stdout.startsWith(file + ': modulo Principal, '), verified.stdout);
} finally {
  rmSync(base, { recursive: true, force: true });
}

shuttingDown = true;
await connection.sendRequest(ShutdownRequest.type);
await connection.sendNotification(ExitNotification.type);
const code = await exited;
assert.equal(code, 0);
connection.dispose();
console.log('e2e ok');
