#!/usr/bin/env node
// Vantry's agent bridge: runs the Claude Agent SDK for the app over newline-delimited JSON.
//
// Standard input: one request object per line, {"type":"edit","projectPath","prompt",
// "filePath"?,"sessionId"?}. Requests run one at a time, in arrival order.
// Standard output: protocol lines only, one message object per line:
//   {"type":"status","result":TEXT[,"toolName":NAME][,"sessionId":ID]}   progress
//   {"type":"assistant","content":TEXT[,"toolName":NAME][,"sessionId":ID]} agent text or tool use
//   {"type":"complete","success":true,"result":TEXT[,"sessionId":ID]}   the request succeeded
//   {"type":"error","error":RAW TEXT[,"sessionId":ID]}                   the request failed
// Every request line ends with exactly one "complete" or "error", in request order.
// Standard error: free-text diagnostics. The API key is never written anywhere.
'use strict';

const fs = require('fs');
const path = require('path');

// The agent works on files only: no shell, no web, no sub-agents.
const FILE_TOOLS = ['Read', 'Glob', 'Grep', 'Edit', 'Write'];
const BLOCKED_TOOLS = [
  'Bash',
  'BashOutput',
  'KillShell',
  'PowerShell',
  'Monitor',
  'WebFetch',
  'WebSearch',
  'Agent',
  'Task',
  'NotebookEdit',
];
const MAX_TURNS = 60;

// How long one request to the AI service may wait for its answer to begin. Past it the
// agent's own retry runs (with its status line), so a service that takes the connection and
// never answers shows progress within a minute, and one that answers again is used at the
// next attempt. The SDK reads it as API_TIMEOUT_MS (its own default is ten minutes);
// VANTRY_AGENT_IDLE_TIMEOUT_MS sets it for the bridge, the app's tests make it short.
const DEFAULT_IDLE_TIMEOUT_MS = 60_000;

function idleTimeoutFrom(env) {
  const value = Number(env && env.VANTRY_AGENT_IDLE_TIMEOUT_MS);
  return Number.isFinite(value) && value > 0 ? Math.round(value) : DEFAULT_IDLE_TIMEOUT_MS;
}

const SYSTEM_PROMPT_APPEND = [
  'You are working inside Vantry, a desktop app in which the user changes the web app in this',
  'folder while watching a live preview of it. Make the requested change directly in the',
  "project's files with the file tools. You cannot run commands; the development server",
  'reloads the preview by itself. Finish with a short summary of what you changed.',
].join(' ');

// The app turns raw error texts into sentences by looking for keywords; these rows mirror
// its table, top row first, so a failure whose kind is known can be worded to land on it.
const ERROR_KINDS = [
  { kind: 'auth', keywords: ['invalid api key', 'authentication', '401'], phrase: 'Authentication failed (invalid API key)' },
  { kind: 'rateLimit', keywords: ['rate limit', '429'], phrase: 'Rate limit reached (429)' },
  { kind: 'billing', keywords: ['insufficient', 'credit', 'billing', '402'], phrase: 'Billing error: insufficient credit' },
  { kind: 'connection', keywords: ['network', 'connection', 'timeout', 'econnrefused'], phrase: 'Connection error' },
  { kind: 'overloaded', keywords: ['overloaded', '503'], phrase: 'Overloaded (503)' },
];

function kindOfText(text) {
  const lower = String(text).toLowerCase();
  const row = ERROR_KINDS.find((entry) => entry.keywords.some((keyword) => lower.includes(keyword)));
  return row ? row.kind : null;
}

// The kind of a failure from what the SDK or Node tells about it, when it tells anything.
function kindOfFailure(info) {
  if (!info) return null;
  const status = Number(info.status);
  if (status === 401 || status === 403) return 'auth';
  if (status === 402) return 'billing';
  if (status === 429) return 'rateLimit';
  if (status === 503 || status === 529) return 'overloaded';
  const names = [info.type, info.code, info.apiError].filter((name) => typeof name === 'string');
  for (const name of names) {
    switch (name) {
      case 'authentication_error':
      case 'permission_error':
      case 'authentication_failed':
      case 'oauth_org_not_allowed':
      case 'cloud_credential_error':
      case 'no_credential':
        return 'auth';
      case 'billing_error':
      case 'account_on_hold':
        return 'billing';
      case 'rate_limit_error':
      case 'rate_limit':
        return 'rateLimit';
      case 'overloaded_error':
      case 'overloaded':
        return 'overloaded';
      case 'connection_failed':
      case 'ECONNREFUSED':
      case 'ECONNRESET':
      case 'ETIMEDOUT':
      case 'ENOTFOUND':
      case 'EAI_AGAIN':
      case 'EHOSTUNREACH':
      case 'ENETUNREACH':
        return 'connection';
      default:
        break;
    }
  }
  return null;
}

// The raw text, led by a phrase naming the kind when the text alone would not show it.
function wordError(raw, info) {
  const text = String(raw || '').trim() || 'The agent failed without a message';
  const kind = kindOfFailure(info);
  if (!kind || kindOfText(text) === kind) return text;
  const row = ERROR_KINDS.find((entry) => entry.kind === kind);
  return `${row.phrase}: ${text}`;
}

function failureInfoOf(message) {
  return {
    status: message.api_error_status,
    type: message.api_error_type,
    apiError: message.api_error,
    code: typeof message.error === 'string' ? message.error : undefined,
  };
}

function mergeInfo(...infos) {
  const merged = {};
  for (const info of infos) {
    if (!info) continue;
    for (const [key, value] of Object.entries(info)) {
      if (merged[key] === undefined && value !== undefined && value !== null) merged[key] = value;
    }
  }
  return merged;
}

function displayPath(projectPath, filePath) {
  if (typeof filePath !== 'string' || !filePath) return '';
  const relative = path.relative(projectPath, path.resolve(projectPath, filePath));
  return relative && !relative.startsWith('..') && !path.isAbsolute(relative) ? relative : filePath;
}

// A short line for the chat and the status text telling what a tool is doing.
function describeToolUse(projectPath, name, input) {
  const args = input && typeof input === 'object' ? input : {};
  const file = displayPath(projectPath, args.file_path || args.path);
  switch (name) {
    case 'Read':
      return file ? `Reading ${file}` : 'Reading a file';
    case 'Write':
      return file ? `Writing ${file}` : 'Writing a file';
    case 'Edit':
    case 'MultiEdit':
      return file ? `Editing ${file}` : 'Editing a file';
    case 'Glob':
      return args.pattern ? `Finding files matching ${args.pattern}` : 'Finding files';
    case 'Grep':
      return args.pattern ? `Searching for "${args.pattern}"` : 'Searching the code';
    default:
      return `Using ${name}`;
  }
}

function retryStatus(message, kind) {
  const attempt = Number.isFinite(message.attempt) && Number.isFinite(message.max_retries)
    ? ` (attempt ${message.attempt} of ${message.max_retries})`
    : '';
  switch (kind) {
    case 'rateLimit':
      return `Rate limited by the AI service, retrying${attempt}...`;
    case 'overloaded':
      return `The AI service is busy, retrying${attempt}...`;
    default:
      return `Couldn't reach the AI service, retrying${attempt}...`;
  }
}

function isResumeNotFound(message) {
  if (message.startup_failure_reason === 'resume_target_not_found') return true;
  const errors = Array.isArray(message.errors) ? message.errors.join('\n') : '';
  return /no conversation found with session id/i.test(errors);
}

function errorMessageOf(error) {
  if (error && typeof error.message === 'string' && error.message) return error.message;
  return String(error);
}

let sdkQuery = null;
async function loadSdkQuery() {
  if (!sdkQuery) {
    // Loaded on first use so the bridge (and its tests) start without the SDK installed.
    const sdk = await import('@anthropic-ai/claude-agent-sdk');
    sdkQuery = sdk.query;
  }
  return sdkQuery;
}

/**
 * The bridge without its process: feed it request lines, it writes message lines.
 *   query   the SDK's query function (or a stand-in); the SDK's by default
 *   stdout  where protocol lines go (anything with write(string))
 *   stderr  where diagnostics go
 *   apiKey  a secret to blank out of everything written
 *   env     the environment the SDK's process gets; the bridge's own by default
 *   idleTimeoutMs  how long a request to the AI service may wait for its answer to begin
 */
function createBridge({ query, stdout, stderr, apiKey, env, idleTimeoutMs } = {}) {
  const out = stdout || process.stdout;
  const err = stderr || process.stderr;
  const baseEnv = env || process.env;
  const idleTimeout = idleTimeoutMs > 0 ? idleTimeoutMs : idleTimeoutFrom(baseEnv);
  const secret = typeof apiKey === 'string' && apiKey.length >= 8 ? apiKey : null;

  const redact = (text) => (secret ? String(text).split(secret).join('[redacted]') : String(text));
  const log = (text) => err.write(`${redact(text).replace(/\n*$/, '')}\n`);
  const send = (message) => out.write(`${redact(JSON.stringify(message))}\n`);

  const queue = [];
  let draining = null;
  let activeAbort = null;

  async function resolveQuery() {
    return query || loadSdkQuery();
  }

  // One SDK run for one request. Returns {terminal} when it wrote the request's last
  // message, or {retryFresh: true} when a resumed session is gone and nothing was reported.
  async function runOnce(request, emit, state, resume) {
    let run;
    try {
      run = await resolveQuery();
    } catch (error) {
      emit({ type: 'error', error: `Could not load the Claude Agent SDK: ${errorMessageOf(error)}` });
      return { terminal: true };
    }
    const abort = new AbortController();
    activeAbort = abort;
    const projectPath = request.projectPath;
    let prompt = request.prompt;
    if (typeof request.filePath === 'string' && request.filePath) {
      prompt += `\n\n(This request is about the file ${request.filePath}.)`;
    }
    const options = {
      cwd: projectPath,
      permissionMode: 'acceptEdits',
      tools: FILE_TOOLS,
      disallowedTools: BLOCKED_TOOLS,
      // Tools in allowedTools would be approved everywhere; leaving them out keeps reads and
      // edits inside the project, and everything else reaches canUseTool, which says no.
      canUseTool: async (toolName, input, context) => {
        const target = input && (input.file_path || input.path);
        log(`Denied ${toolName}${target ? ` on ${target}` : ''}${context && context.decisionReason ? `: ${context.decisionReason}` : ''}`);
        return {
          behavior: 'deny',
          message: 'Not allowed: in Vantry the agent may only read and change files inside the project folder.',
        };
      },
      settingSources: [],
      strictMcpConfig: true,
      maxTurns: MAX_TURNS,
      systemPrompt: { type: 'preset', preset: 'claude_code', append: SYSTEM_PROMPT_APPEND },
      abortController: abort,
      stderr: (data) => log(data),
      env: { ...baseEnv, API_TIMEOUT_MS: String(idleTimeout) },
    };
    if (resume) options.resume = resume;

    const pendingTexts = [];
    const flushTexts = () => {
      while (pendingTexts.length) emit({ type: 'assistant', content: pendingTexts.shift() });
    };
    let apiFailure = null;
    let retryFailure = null;
    let abortedFor = null;
    let terminal = false;

    const finish = (message) => {
      if (terminal) return;
      terminal = true;
      emit(message);
    };
    const fail = (raw, info) => {
      flushTexts();
      finish({ type: 'error', error: wordError(raw, info) });
    };

    try {
      const messages = run({ prompt, options });
      for await (const message of messages) {
        if (terminal || !message || typeof message !== 'object') continue;
        if (typeof message.session_id === 'string' && message.session_id) {
          state.sessionId = message.session_id;
        }
        switch (message.type) {
          case 'system':
            if (message.subtype === 'init') {
              emit({ type: 'status', result: 'Thinking...' });
            } else if (message.subtype === 'api_retry') {
              const info = { status: message.error_status, code: message.error };
              const kind = kindOfFailure(info);
              retryFailure = info;
              if (kind === 'auth' || kind === 'billing') {
                // Waiting will not mend a refused key or an empty account: stop now.
                abortedFor = `API Error: ${message.error_status || ''} ${message.error || ''}`.replace(/\s+/g, ' ').trim();
                abort.abort();
              } else {
                emit({ type: 'status', result: retryStatus(message, kind) });
              }
            }
            break;
          case 'assistant': {
            if (message.error || message.is_api_error_message) {
              // The SDK's stand-in reply for a failed API call: the result reports it.
              apiFailure = { ...failureInfoOf(message), text: textOf(message) };
              break;
            }
            const blocks = message.message && Array.isArray(message.message.content) ? message.message.content : [];
            for (const block of blocks) {
              if (!block || typeof block !== 'object') continue;
              if (block.type === 'text' && typeof block.text === 'string' && block.text.trim()) {
                pendingTexts.push(block.text.trim());
              } else if (block.type === 'tool_use') {
                flushTexts();
                const line = describeToolUse(projectPath, block.name, block.input);
                emit({ type: 'status', result: line, toolName: block.name });
                emit({ type: 'assistant', content: line, toolName: block.name });
              }
            }
            break;
          }
          case 'user':
            flushTexts();
            break;
          case 'result': {
            if (message.subtype === 'success' && !message.is_error) {
              const result = typeof message.result === 'string' ? message.result : '';
              // The final text arrives twice, as the last assistant text and as the result;
              // the app shows the result, so the copies are dropped.
              const kept = pendingTexts.splice(0).filter((text) => !result.includes(text));
              for (const text of kept) emit({ type: 'assistant', content: text });
              finish({ type: 'complete', success: true, result });
            } else if (resume && isResumeNotFound(message)) {
              return { retryFresh: true };
            } else {
              const errors = Array.isArray(message.errors) ? message.errors.filter(Boolean).join('\n') : '';
              let raw = (message.is_error && typeof message.result === 'string' && message.result) || errors;
              if (!raw && apiFailure && apiFailure.text) raw = apiFailure.text;
              if (!raw && message.subtype === 'error_max_turns') raw = `The agent stopped after ${MAX_TURNS} turns (error_max_turns)`;
              if (!raw) raw = `The agent stopped: ${message.subtype || 'unknown error'}`;
              fail(raw, mergeInfo(failureInfoOf(message), apiFailure, retryFailure));
            }
            break;
          }
          default:
            break;
        }
      }
    } catch (error) {
      if (!terminal) {
        const info = mergeInfo(
          { code: error && error.code, status: error && error.status },
          apiFailure,
          retryFailure,
        );
        if (abortedFor) fail(abortedFor, info);
        else if (apiFailure && apiFailure.text) fail(apiFailure.text, info);
        else fail(errorMessageOf(error), info);
      } else {
        log(`After the result: ${errorMessageOf(error)}`);
      }
    } finally {
      if (activeAbort === abort) activeAbort = null;
    }
    if (!terminal) fail(apiFailure && apiFailure.text ? apiFailure.text : 'The agent ended without a result', mergeInfo(apiFailure, retryFailure));
    return { terminal: true };
  }

  function textOf(message) {
    const blocks = message.message && Array.isArray(message.message.content) ? message.message.content : [];
    return blocks
      .filter((block) => block && block.type === 'text' && typeof block.text === 'string')
      .map((block) => block.text)
      .join('\n')
      .trim();
  }

  async function runEdit(request) {
    const state = { sessionId: typeof request.sessionId === 'string' && request.sessionId ? request.sessionId : undefined };
    const emit = (message) => send(state.sessionId ? { ...message, sessionId: state.sessionId } : message);

    if (typeof request.projectPath !== 'string' || !request.projectPath || typeof request.prompt !== 'string') {
      emit({ type: 'error', error: 'Invalid request: an edit needs "projectPath" and "prompt" strings' });
      return;
    }
    let isFolder = false;
    try {
      isFolder = fs.statSync(request.projectPath).isDirectory();
    } catch {
      isFolder = false;
    }
    if (!isFolder) {
      emit({ type: 'error', error: `ENOENT: no such file or directory, project folder ${request.projectPath}` });
      return;
    }

    const outcome = await runOnce(request, emit, state, state.sessionId);
    if (outcome.retryFresh) {
      log(`Session ${state.sessionId} is gone; starting a new one`);
      state.sessionId = undefined;
      emit({ type: 'status', result: 'Starting a new conversation...' });
      await runOnce(request, emit, state, undefined);
    }
  }

  async function handle(item) {
    if (item.error) {
      send({ type: 'error', error: item.error });
      return;
    }
    const request = item.request;
    if (request.type !== 'edit') {
      send({ type: 'error', error: `Unknown request type: ${String(request.type)}` });
      return;
    }
    try {
      await runEdit(request);
    } catch (error) {
      // runEdit reports its own failures; this is the last guard for the one-answer rule.
      send({ type: 'error', error: errorMessageOf(error) });
    }
  }

  async function drain() {
    while (queue.length) {
      const item = queue.shift();
      await handle(item);
    }
    draining = null;
  }

  // Takes one request line. Every non-blank line gets its answer, in order.
  function acceptLine(line) {
    const text = String(line).replace(/\r$/, '');
    if (!text.trim()) return;
    let item;
    try {
      const request = JSON.parse(text);
      if (!request || typeof request !== 'object' || Array.isArray(request)) {
        item = { error: 'Invalid request: expected a JSON object' };
      } else if (typeof request.type !== 'string') {
        item = { error: 'Invalid request: missing "type"' };
      } else {
        item = { request };
      }
    } catch (error) {
      item = { error: `Invalid request: ${errorMessageOf(error)}` };
    }
    queue.push(item);
    if (!draining) draining = drain();
  }

  // Resolves once every request taken so far has been answered.
  async function idle() {
    while (draining) await draining;
  }

  // Reads request lines from a stream until it ends, then waits for the queue to drain.
  function run(input) {
    return new Promise((resolve) => {
      let pending = '';
      input.setEncoding('utf8');
      input.on('data', (chunk) => {
        pending += chunk;
        let newline = pending.indexOf('\n');
        while (newline >= 0) {
          acceptLine(pending.slice(0, newline));
          pending = pending.slice(newline + 1);
          newline = pending.indexOf('\n');
        }
      });
      const finishInput = () => {
        if (pending) acceptLine(pending);
        pending = '';
        idle().then(resolve);
      };
      input.on('end', finishInput);
      input.on('error', (error) => {
        log(`Standard input failed: ${errorMessageOf(error)}`);
        finishInput();
      });
    });
  }

  function abortActive() {
    if (activeAbort) activeAbort.abort();
  }

  return { acceptLine, idle, run, abortActive };
}

function main() {
  // Only protocol lines may reach standard output: anything else that writes there (the
  // SDK, a dependency's console.log) is sent to standard error instead.
  const protocolWrite = process.stdout.write.bind(process.stdout);
  process.stdout.write = (chunk, encoding, callback) => process.stderr.write(chunk, encoding, callback);
  const stdout = { write: (text) => protocolWrite(text) };

  process.stdout.on('error', (error) => {
    // The app went away: nobody is left to answer.
    process.stderr.write(`Standard output closed: ${error.code || error.message}\n`);
    process.exit(0);
  });

  const bridge = createBridge({
    stdout,
    stderr: process.stderr,
    apiKey: process.env.ANTHROPIC_API_KEY,
  });
  const stop = (signal) => {
    bridge.abortActive();
    process.stderr.write(`Stopping on ${signal}\n`);
    process.exit(0);
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));

  bridge.run(process.stdin).then(() => {
    // Leave once standard output has taken everything written.
    protocolWrite('', () => process.exit(0));
  });
}

module.exports = { createBridge };

if (require.main === module) main();
