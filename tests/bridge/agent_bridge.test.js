// Tests of the agent bridge script (resources/agent-bridge.js) with the SDK's query
// replaced by scripted async generators, plus the script run as a real child process.
// Run with: node --test tests/bridge/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Readable } = require('stream');
const { spawn } = require('child_process');

const scriptPath = path.resolve(__dirname, '../../resources/agent-bridge.js');
const { createBridge } = require(scriptPath);

// The app's friendly-error rows, top first: which sentence a raw error text gets.
const APP_ERROR_ROWS = [
  ['auth', ['invalid api key', 'authentication', '401']],
  ['rateLimit', ['rate limit', '429']],
  ['billing', ['insufficient', 'credit', 'billing', '402']],
  ['connection', ['network', 'connection', 'timeout', 'econnrefused']],
  ['overloaded', ['overloaded', '503']],
  ['missingFile', ['no such file', 'enoent']],
];
function appRowOf(rawError) {
  const lower = rawError.toLowerCase();
  const row = APP_ERROR_ROWS.find(([, keywords]) => keywords.some((k) => lower.includes(k)));
  return row ? row[0] : 'other';
}

function tempProject() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-test-'));
  fs.mkdirSync(path.join(dir, 'src'));
  fs.writeFileSync(path.join(dir, 'src', 'App.tsx'), 'export default () => null;\n');
  return dir;
}

const project = tempProject();
test.after(() => fs.rmSync(project, { recursive: true, force: true }));

function sink() {
  let text = '';
  return {
    write(chunk) {
      text += chunk;
      return true;
    },
    get text() {
      return text;
    },
  };
}

// A stand-in for the SDK's query: each call takes the next script, a function
// (params, call) => async iterable. Calls are recorded with their parameters.
function scriptedQuery(...scripts) {
  const calls = [];
  const query = (params) => {
    const script = scripts[calls.length];
    const call = { params, index: calls.length };
    calls.push(call);
    if (!script) throw new Error(`unexpected query call ${calls.length}`);
    return script(params, call);
  };
  return { query, calls };
}

function lines(...values) {
  return values.map((value) => (typeof value === 'string' ? value : JSON.stringify(value))).join('\n') + '\n';
}

async function runBridge(input, query, extra = {}) {
  const stdout = sink();
  const stderr = sink();
  const bridge = createBridge({ query, stdout, stderr, ...extra });
  await bridge.run(Readable.from([input]));
  const messages = stdout.text
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
  return { messages, stdout: stdout.text, stderr: stderr.text };
}

const edit = (fields = {}) => ({ type: 'edit', projectPath: project, prompt: 'Make the title blue', ...fields });
const terminals = (messages) => messages.filter((m) => m.type === 'complete' || m.type === 'error');

// SDK message builders, shaped like what the SDK yields.
const sdk = {
  init: (sid) => ({ type: 'system', subtype: 'init', session_id: sid, tools: ['Read'] }),
  text: (sid, text) => ({ type: 'assistant', session_id: sid, message: { content: [{ type: 'text', text }] } }),
  tool: (sid, name, input) => ({
    type: 'assistant',
    session_id: sid,
    message: { content: [{ type: 'tool_use', id: `t-${name}`, name, input }] },
  }),
  toolResult: (sid) => ({ type: 'user', session_id: sid, message: { content: [{ type: 'tool_result' }] } }),
  success: (sid, result) => ({ type: 'result', subtype: 'success', is_error: false, result, session_id: sid }),
  apiError: (sid, code, text, extra = {}) => ({
    type: 'assistant',
    session_id: sid,
    error: code,
    is_api_error_message: true,
    message: { content: [{ type: 'text', text }] },
    ...extra,
  }),
  errorResult: (sid, text, extra = {}) => ({
    type: 'result',
    subtype: 'success',
    is_error: true,
    result: text,
    session_id: sid,
    ...extra,
  }),
  retry: (sid, code, status, attempt = 1) => ({
    type: 'system',
    subtype: 'api_retry',
    attempt,
    max_retries: 10,
    error: code,
    error_status: status,
    session_id: sid,
  }),
};

async function* yieldAll(...messages) {
  for (const message of messages) yield message;
}

test('an edit maps the SDK run onto status, assistant and complete lines', async () => {
  const file = path.join(project, 'src', 'App.tsx');
  const { query, calls } = scriptedQuery(() =>
    yieldAll(
      sdk.init('s-1'),
      sdk.text('s-1', 'Let me look at the app first.'),
      sdk.tool('s-1', 'Read', { file_path: file }),
      sdk.toolResult('s-1'),
      sdk.tool('s-1', 'Edit', { file_path: file, old_string: 'a', new_string: 'b' }),
      sdk.toolResult('s-1'),
      sdk.text('s-1', 'The title is blue now.'),
      sdk.success('s-1', 'The title is blue now.'),
    ),
  );
  const { messages } = await runBridge(lines(edit()), query);

  assert.deepEqual(messages, [
    { type: 'status', result: 'Thinking...', sessionId: 's-1' },
    { type: 'assistant', content: 'Let me look at the app first.', sessionId: 's-1' },
    { type: 'status', result: 'Reading src/App.tsx', toolName: 'Read', sessionId: 's-1' },
    { type: 'assistant', content: 'Reading src/App.tsx', toolName: 'Read', sessionId: 's-1' },
    { type: 'status', result: 'Editing src/App.tsx', toolName: 'Edit', sessionId: 's-1' },
    { type: 'assistant', content: 'Editing src/App.tsx', toolName: 'Edit', sessionId: 's-1' },
    // The final text comes once, as the result, not also as an assistant line.
    { type: 'complete', success: true, result: 'The title is blue now.', sessionId: 's-1' },
  ]);

  const { prompt, options } = calls[0].params;
  assert.equal(prompt, 'Make the title blue');
  assert.equal(options.cwd, project);
  assert.equal(options.permissionMode, 'acceptEdits');
  assert.deepEqual(options.settingSources, []);
  assert.deepEqual([...options.tools].sort(), ['Edit', 'Glob', 'Grep', 'Read', 'Write']);
  for (const blocked of ['Bash', 'WebFetch', 'WebSearch']) assert.ok(options.disallowedTools.includes(blocked));
  // Bare names in allowedTools would approve reads and writes outside the project.
  assert.equal(options.allowedTools, undefined);
  assert.equal(options.resume, undefined);
  const verdict = await options.canUseTool('Write', { file_path: '/etc/passwd' }, { signal: new AbortController().signal });
  assert.equal(verdict.behavior, 'deny');
});

test('a text that differs from the result is kept, and a named file reaches the prompt', async () => {
  const { query, calls } = scriptedQuery(() =>
    yieldAll(sdk.init('s-2'), sdk.text('s-2', 'Working on it.'), sdk.success('s-2', 'Done.')),
  );
  const { messages } = await runBridge(lines(edit({ filePath: 'src/App.tsx' })), query);
  assert.deepEqual(
    messages.map((m) => [m.type, m.content || m.result]),
    [
      ['status', 'Thinking...'],
      ['assistant', 'Working on it.'],
      ['complete', 'Done.'],
    ],
  );
  assert.match(calls[0].params.prompt, /^Make the title blue\n\n.*src\/App\.tsx/);
});

test('a session id given with the request resumes it and is on every line', async () => {
  const { query, calls } = scriptedQuery(
    () => yieldAll(sdk.init('abc'), sdk.success('abc', 'Again.')),
    // An early failure, before the SDK said anything, still names the session.
    () => {
      throw new Error('spawn failed');
    },
  );
  const { messages } = await runBridge(lines(edit({ sessionId: 'abc' }), edit({ sessionId: 'abc' })), query);
  assert.equal(calls[0].params.options.resume, 'abc');
  assert.equal(calls[1].params.options.resume, 'abc');
  assert.ok(messages.every((m) => m.sessionId === 'abc'), JSON.stringify(messages));
  assert.deepEqual(terminals(messages).map((m) => m.type), ['complete', 'error']);
});

test('a resumed session that is gone starts a new one instead of failing every request', async () => {
  const gone = 'e1f0d2c3-0000-4000-8000-000000000000';
  const { query, calls } = scriptedQuery(
    () =>
      yieldAll({
        type: 'result',
        subtype: 'error_during_execution',
        is_error: true,
        session_id: gone,
        errors: [`No conversation found with session ID: ${gone}`],
        startup_failure_reason: 'resume_target_not_found',
      }),
    () => yieldAll(sdk.init('fresh'), sdk.success('fresh', 'Done.')),
  );
  const { messages } = await runBridge(lines(edit({ sessionId: gone })), query);
  assert.equal(calls.length, 2);
  assert.equal(calls[1].params.options.resume, undefined);
  const last = messages[messages.length - 1];
  assert.deepEqual(last, { type: 'complete', success: true, result: 'Done.', sessionId: 'fresh' });
  assert.equal(terminals(messages).length, 1);
});

test('requests run one at a time, in order', async () => {
  const events = [];
  let releaseFirst;
  const firstMayEnd = new Promise((resolve) => {
    releaseFirst = resolve;
  });
  const { query, calls } = scriptedQuery(
    async function* first() {
      events.push('start 1');
      yield sdk.init('q-1');
      await firstMayEnd;
      yield sdk.success('q-1', 'one');
      events.push('end 1');
    },
    async function* second() {
      events.push('start 2');
      yield sdk.success('q-2', 'two');
    },
  );
  const stdout = sink();
  const bridge = createBridge({ query, stdout, stderr: sink() });
  bridge.acceptLine(JSON.stringify(edit({ prompt: 'first' })));
  bridge.acceptLine(JSON.stringify(edit({ prompt: 'second' })));
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
  assert.equal(calls.length, 1, 'the second request waits while the first runs');
  assert.doesNotMatch(stdout.text, /complete/);

  releaseFirst();
  await bridge.idle();
  assert.deepEqual(events, ['start 1', 'end 1', 'start 2']);
  assert.deepEqual(calls.map((c) => c.params.prompt), ['first', 'second']);
  const done = stdout.text.split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((m) => m.type === 'complete');
  assert.deepEqual(done.map((m) => m.result), ['one', 'two']);
});

test('every failing run ends with exactly one error carrying the raw text', async () => {
  const cases = [
    {
      name: 'query throws at once',
      script: () => {
        throw new Error('Claude Code executable not found');
      },
      error: /executable not found/,
    },
    {
      name: 'the run throws midway; text said so far is kept',
      script: async function* () {
        yield sdk.init('f-1');
        yield sdk.text('f-1', 'Looking around.');
        throw new Error('Claude Code process exited with code 1');
      },
      error: /exited with code 1/,
      assistant: ['Looking around.'],
    },
    {
      name: 'the run ends without a result',
      script: () => yieldAll(sdk.init('f-2')),
      error: /without a result/,
    },
    {
      name: 'an API error: stand-in reply, error result, then a throw',
      script: async function* () {
        yield sdk.init('f-3');
        yield sdk.apiError('f-3', 'authentication_failed', 'Invalid API key · Fix external API key');
        yield sdk.errorResult('f-3', 'Invalid API key · Fix external API key', { api_error_status: 401 });
        throw new Error('Claude Code returned an error result: Invalid API key · Fix external API key');
      },
      error: /^Invalid API key · Fix external API key$/,
      assistant: [],
    },
    {
      name: 'the turn limit',
      script: () =>
        yieldAll(sdk.init('f-4'), { type: 'result', subtype: 'error_max_turns', is_error: true, errors: [], session_id: 'f-4' }),
      error: /turns/,
    },
    {
      name: 'a throw after a successful result',
      script: async function* () {
        yield sdk.success('f-5', 'Done.');
        throw new Error('late failure');
      },
      complete: 'Done.',
    },
  ];
  for (const c of cases) {
    const { query } = scriptedQuery(c.script);
    const { messages } = await runBridge(lines(edit()), query);
    const ends = terminals(messages);
    assert.equal(ends.length, 1, `${c.name}: ${JSON.stringify(messages)}`);
    assert.equal(ends[0], messages[messages.length - 1], `${c.name}: the terminal line comes last`);
    if (c.complete) {
      assert.deepEqual(ends[0], { type: 'complete', success: true, result: c.complete, sessionId: 'f-5' });
    } else {
      assert.equal(ends[0].type, 'error', c.name);
      assert.match(ends[0].error, c.error, c.name);
    }
    if (c.assistant) {
      assert.deepEqual(messages.filter((m) => m.type === 'assistant').map((m) => m.content), c.assistant, c.name);
    }
  }
});

test('API failures are worded so the app recognises their kind', async () => {
  const cases = [
    // [what the SDK reports, the app row the error must land on]
    [{ code: 'authentication_failed', text: 'Not logged in · Please run /login' }, 'auth'],
    [{ code: 'authentication_failed', text: 'Invalid API key · Fix external API key', status: 401 }, 'auth'],
    [{ code: 'rate_limit', text: 'API Error: Request rejected · try later', status: 429 }, 'rateLimit'],
    [{ code: 'billing_error', text: 'Your account cannot be used right now' }, 'billing'],
    [{ code: 'unknown', text: 'API Error: 402 fake billing_error', status: 402 }, 'billing'],
    [{ code: 'server_error', text: 'API Error: Connection refused (ECONNREFUSED)', apiError: 'connection_failed' }, 'connection'],
    [{ code: 'server_error', text: 'API Error: upstream went away', apiError: 'connection_failed' }, 'connection'],
    [{ code: 'server_error', text: 'API Error: 529 the service is busy', status: 529 }, 'overloaded'],
  ];
  for (const [failure, row] of cases) {
    const { query } = scriptedQuery(() =>
      yieldAll(
        sdk.init('w'),
        sdk.apiError('w', failure.code, failure.text, { api_error_status: failure.status, api_error: failure.apiError }),
        sdk.errorResult('w', failure.text, { api_error_status: failure.status ?? null, api_error: failure.apiError }),
      ),
    );
    const { messages } = await runBridge(lines(edit()), query);
    const [end] = terminals(messages);
    assert.equal(end.type, 'error');
    assert.ok(end.error.includes(failure.text), `the raw text is kept: ${end.error}`);
    assert.equal(appRowOf(end.error), row, end.error);
  }

  // Node's own network failures, thrown by the run.
  const refused = Object.assign(new Error('request to the API failed: socket hang up'), { code: 'ECONNRESET' });
  const { query } = scriptedQuery(() => {
    throw refused;
  });
  const { messages } = await runBridge(lines(edit()), query);
  assert.equal(appRowOf(terminals(messages)[0].error), 'connection');
});

test('a refused key stops the retries at once; a rate limit retries with a status line', async () => {
  let sawAbort = false;
  const { query } = scriptedQuery(
    async function* refusedKey({ options }) {
      yield sdk.init('r-1');
      yield sdk.retry('r-1', 'authentication_failed', 401);
      // The SDK would wait and retry for minutes; the bridge must have aborted by now.
      if (!options.abortController.signal.aborted) {
        yield sdk.errorResult('r-1', 'Invalid API key · Fix external API key', { api_error_status: 401 });
        return;
      }
      sawAbort = true;
      throw Object.assign(new Error('Claude Code process aborted by user'), { name: 'AbortError' });
    },
    async function* rateLimited() {
      yield sdk.init('r-2');
      yield sdk.retry('r-2', 'rate_limit', 429, 1);
      yield sdk.success('r-2', 'Done.');
    },
  );
  const { messages } = await runBridge(lines(edit(), edit()), query);
  assert.ok(sawAbort);
  const ends = terminals(messages);
  assert.equal(ends[0].type, 'error');
  assert.equal(appRowOf(ends[0].error), 'auth', ends[0].error);
  assert.equal(ends[1].type, 'complete');
  assert.ok(
    messages.some((m) => m.type === 'status' && m.result === 'Rate limited by the AI service, retrying (attempt 1 of 10)...'),
  );
});

test('a request to the AI service waits a bounded time for its answer, then the retry shows', async () => {
  const cases = [
    { name: 'the default bound', env: { PATH: '/bin' }, bound: '60000' },
    { name: 'a bound set for the bridge', env: { PATH: '/bin', VANTRY_AGENT_IDLE_TIMEOUT_MS: '2500' }, bound: '2500' },
    { name: 'a bound that is no number', env: { PATH: '/bin', VANTRY_AGENT_IDLE_TIMEOUT_MS: 'soon' }, bound: '60000' },
    // A longer wait set for other uses of the SDK does not hold the chat for ten minutes.
    { name: "the SDK's own setting is replaced", env: { PATH: '/bin', API_TIMEOUT_MS: '600000' }, bound: '60000' },
  ];
  for (const { name, env, bound } of cases) {
    const { query, calls } = scriptedQuery(async function* timedOut() {
      yield sdk.init('t-1');
      // A request that got no answer within the bound: the SDK retries it.
      yield sdk.retry('t-1', 'unknown', null, 1);
      yield sdk.success('t-1', 'Done.');
    });
    const { messages } = await runBridge(lines(edit()), query, { env });
    const { options } = calls[0].params;
    assert.equal(options.env.API_TIMEOUT_MS, bound, name);
    assert.equal(options.env.PATH, '/bin', `${name}: the rest of the environment is kept`);
    assert.ok(
      messages.some((m) => m.type === 'status' && m.result === "Couldn't reach the AI service, retrying (attempt 1 of 10)..."),
      `${name}: ${JSON.stringify(messages)}`,
    );
    assert.equal(terminals(messages)[0].type, 'complete', name);
  }
});

test('bad lines and unknown requests get an error each, in order, and the bridge goes on', async () => {
  const { query, calls } = scriptedQuery(() => yieldAll(sdk.success('ok', 'Done.')));
  const input =
    'not json\n' +
    '\n' +
    '[1,2]\n' +
    '{"prompt":"no type"}\n' +
    '{"type":"ping"}\n' +
    JSON.stringify({ type: 'edit', prompt: 'no project' }) +
    '\n' +
    JSON.stringify(edit({ projectPath: path.join(project, 'missing') })) +
    '\r\n' +
    JSON.stringify(edit()); // the last line has no line feed before the input ends
  const { messages } = await runBridge(input, query);
  assert.deepEqual(
    messages.map((m) => m.type),
    ['error', 'error', 'error', 'error', 'error', 'error', 'complete'],
  );
  assert.match(messages[0].error, /^Invalid request: /);
  assert.equal(messages[3].error, 'Unknown request type: ping');
  assert.match(messages[4].error, /projectPath/);
  assert.equal(appRowOf(messages[5].error), 'missingFile');
  assert.equal(calls.length, 1);
});

test('the API key never appears on either stream', async () => {
  const key = 'sk-ant-secret-0123456789';
  const { query } = scriptedQuery(({ options }) => {
    options.stderr(`debug: using key ${key}\n`);
    throw new Error(`request with x-api-key ${key} failed`);
  });
  const { stdout, stderr, messages } = await runBridge(lines(edit()), query, { apiKey: key });
  assert.equal(messages.length, 1);
  assert.ok(!stdout.includes(key) && !stderr.includes(key));
  assert.match(messages[0].error, /\[redacted\]/);
});

test('as a process: protocol lines only on stdout, and it exits when its input ends', async () => {
  // A copy outside the source tree, where no SDK is installed: an edit then fails to load it.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-proc-'));
  try {
    fs.copyFileSync(scriptPath, path.join(dir, 'agent-bridge.js'));
    // Noise that a dependency might print once the bridge runs.
    fs.writeFileSync(path.join(dir, 'noise.js'), "setTimeout(() => console.log('noise from a library'), 0);\n");
    const child = spawn(process.execPath, ['-r', path.join(dir, 'noise.js'), path.join(dir, 'agent-bridge.js')], {
      cwd: dir,
      env: { ...process.env, ANTHROPIC_API_KEY: 'sk-ant-test-key-42' },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    const exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));
    await new Promise((resolve) => setTimeout(resolve, 100));
    child.stdin.write('{"type":"ping"}\n{broken\n');
    child.stdin.end(JSON.stringify(edit()) + '\n');
    assert.equal(await exited, 0);

    const outLines = out.split('\n').filter(Boolean);
    const messages = outLines.map((line) => JSON.parse(line));
    assert.deepEqual(messages.map((m) => m.type), ['error', 'error', 'error']);
    assert.match(messages[2].error, /claude-agent-sdk/);
    assert.match(err, /noise from a library/);
    assert.ok(!out.includes('sk-ant-test-key-42') && !err.includes('sk-ant-test-key-42'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
