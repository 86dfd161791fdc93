// End to end: the real bridge script with the real Claude Agent SDK, installed with `npm ci`
// from the shipped lockfile, against a stand-in Messages API on a loopback port.
// Run with: node --test tests/e2e/bridge_e2e.test.js
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { spawn, spawnSync } = require('child_process');

const root = path.resolve(__dirname, '../..');
const resources = path.join(root, 'resources');
const fakeApi = path.join(root, 'tests/fixtures/agent/fake_messages_api.js');
const API_KEY = 'sk-ant-test';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-e2e-'));
const bridgeDir = path.join(work, 'AgentBridge');
const home = path.join(work, 'home');
const children = new Set();

test.after(() => {
  for (const child of children) child.kill('SIGKILL');
  fs.rmSync(work, { recursive: true, force: true });
});

function npmPath() {
  const beside = path.join(path.dirname(process.execPath), 'npm');
  return fs.existsSync(beside) ? beside : 'npm';
}

// Starts the stand-in API; resolves with its port and the path of its request log.
async function startFakeApi(args) {
  const log = path.join(work, `api-${Date.now()}-${Math.random().toString(16).slice(2)}.log`);
  const child = spawn(process.execPath, [fakeApi, ...args, '--log', log], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.add(child);
  child.on('exit', () => children.delete(child));
  const firstLine = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`fake API exited with ${code}`)));
  });
  const port = Number(firstLine);
  assert.ok(port > 0, `port line: ${firstLine}`);
  const requests = () =>
    fs.existsSync(log)
      ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
      : [];
  return { port, requests, stop: () => child.kill('SIGTERM') };
}

// Starts the bridge the way the app does: node, the script in the bridge folder, the
// project as working folder, the key in the environment.
function startBridge(projectPath, port) {
  const child = spawn(process.execPath, [path.join(bridgeDir, 'agent-bridge.js')], {
    cwd: projectPath,
    env: {
      ...process.env,
      HOME: home,
      ANTHROPIC_API_KEY: API_KEY,
      ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}`,
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
      NODE_PATH: path.join(bridgeDir, 'node_modules'),
      PATH: `${path.join(bridgeDir, 'node_modules', '.bin')}:${process.env.PATH || ''}`,
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  children.add(child);
  child.on('exit', () => children.delete(child));
  const state = { stdout: '', stderr: '', messages: [], waiters: [] };
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    state.stdout += `${line}\n`;
    state.messages.push(JSON.parse(line)); // throws, and fails the test, on any non-protocol line
    state.waiters = state.waiters.filter((waiter) => !waiter());
  });
  child.stderr.on('data', (data) => {
    state.stderr += data;
  });
  const exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));

  // Sends one request; resolves with the messages up to and including its terminal one.
  const send = (request, timeoutMs) => {
    const from = state.messages.length;
    child.stdin.write(`${JSON.stringify(request)}\n`);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(new Error(`no answer in ${timeoutMs} ms; stderr:\n${state.stderr.slice(-4000)}`));
      }, timeoutMs);
      const check = () => {
        const mine = state.messages.slice(from);
        if (!mine.some((m) => m.type === 'complete' || m.type === 'error')) return false;
        clearTimeout(timer);
        resolve(mine);
        return true;
      };
      if (!check()) state.waiters.push(check);
    });
  };
  const finish = async () => {
    child.stdin.end();
    return exited;
  };
  return { send, finish, state };
}

test('npm ci installs the bridge packages from the shipped lockfile', { timeout: 600_000 }, () => {
  fs.mkdirSync(bridgeDir, { recursive: true });
  fs.mkdirSync(home, { recursive: true });
  for (const name of ['agent-bridge.js', 'package.json', 'package-lock.json']) {
    fs.copyFileSync(path.join(resources, name), path.join(bridgeDir, name));
  }
  const npm = spawnSync(npmPath(), ['ci', '--no-audit', '--no-fund'], {
    cwd: bridgeDir,
    encoding: 'utf8',
    timeout: 540_000,
  });
  assert.equal(npm.status, 0, `npm ci failed:\n${npm.stdout}\n${npm.stderr}`);
  assert.ok(fs.existsSync(path.join(bridgeDir, 'node_modules/@anthropic-ai/claude-agent-sdk/package.json')));
});

test('an edit request changes the file on disk and completes; the session resumes', { timeout: 240_000 }, async () => {
  const projectPath = path.join(work, 'project');
  fs.mkdirSync(path.join(projectPath, 'src'), { recursive: true });
  const target = path.join(projectPath, 'src', 'Title.tsx');
  fs.writeFileSync(target, 'export const Title = () => <h1>Old title</h1>;\n');
  const newContent = 'export const Title = () => <h1 style={{ color: "blue" }}>New title</h1>;\n';

  const api = await startFakeApi(['--file', target, '--content', newContent, '--final-text', 'Made the title blue.']);
  const bridge = startBridge(projectPath, api.port);
  try {
    const first = await bridge.send({ type: 'edit', projectPath, prompt: 'Make the title blue' }, 120_000);
    const end = first[first.length - 1];
    assert.deepEqual(
      { type: end.type, success: end.success, result: end.result },
      { type: 'complete', success: true, result: 'Made the title blue.' },
      JSON.stringify(first, null, 1),
    );
    assert.equal(fs.readFileSync(target, 'utf8'), newContent);

    const sessionId = end.sessionId;
    assert.match(sessionId || '', /^[0-9a-f-]{36}$/);
    assert.ok(first.every((m) => m.sessionId === sessionId), 'the session id is on every line');
    const tools = first.filter((m) => m.type === 'assistant' && m.toolName).map((m) => [m.toolName, m.content]);
    assert.deepEqual(tools, [
      ['Read', 'Reading src/Title.tsx'],
      ['Write', 'Writing src/Title.tsx'],
    ]);
    assert.equal(first.filter((m) => m.type === 'complete' || m.type === 'error').length, 1);

    // What reached the API: our key, and no shell or web tools offered.
    const mainTurns = api.requests().filter((r) => r.tools.includes('Read'));
    assert.deepEqual(mainTurns.map((r) => r.answered), ['read', 'write', 'final']);
    for (const request of api.requests()) {
      assert.equal(request.apiKey, API_KEY);
      for (const tool of ['Bash', 'WebFetch', 'WebSearch']) assert.ok(!request.tools.includes(tool), tool);
    }

    // The next request carries the session id; the agent sees the earlier turns again.
    const before = api.requests().length;
    const second = await bridge.send({ type: 'edit', projectPath, prompt: 'Thanks', sessionId }, 120_000);
    const secondEnd = second[second.length - 1];
    assert.equal(secondEnd.type, 'complete', JSON.stringify(second));
    assert.equal(secondEnd.sessionId, sessionId);
    const resumed = api.requests().slice(before).filter((r) => r.tools.includes('Read'));
    assert.ok(resumed.length > 0 && resumed[0].toolResults === 2, JSON.stringify(resumed));

    assert.equal(await bridge.finish(), 0, 'the bridge leaves when its input ends');
    assert.ok(!bridge.state.stdout.includes(API_KEY) && !bridge.state.stderr.includes(API_KEY));
  } finally {
    api.stop();
  }
});

test('a refused API key is reported at once, worded as a key problem', { timeout: 120_000 }, async () => {
  const projectPath = path.join(work, 'project-401');
  fs.mkdirSync(projectPath, { recursive: true });
  const api = await startFakeApi(['--fail', '401']);
  const bridge = startBridge(projectPath, api.port);
  try {
    // The SDK would retry a 401 for minutes; the bridge stops at the first refusal.
    const messages = await bridge.send({ type: 'edit', projectPath, prompt: 'Anything' }, 60_000);
    const end = messages[messages.length - 1];
    assert.equal(end.type, 'error', JSON.stringify(messages));
    const lower = end.error.toLowerCase();
    assert.ok(['invalid api key', 'authentication', '401'].some((k) => lower.includes(k)), end.error);
    assert.equal(messages.filter((m) => m.type === 'complete' || m.type === 'error').length, 1);
    assert.equal(await bridge.finish(), 0);
  } finally {
    api.stop();
  }
});
