// A stand-in for the model HTTP API on 127.0.0.1: scripted streamed
// answers for one agent turn. It prints its port on the first line.
import http from 'node:http';

const scripts = {
  turn: [
    { tool: { name: 'mcp__quarnel__echo', input: { text: 'hello from the model' } } },
    { tool: { name: 'Write', input: { file_path: process.env.FAKE_WRITE_PATH, content: 'module top; endmodule\n' } } },
    { tool: { name: 'Bash', input: { command: 'curl -o out.txt http://127.0.0.1:1/x', description: 'fetch' } } },
    { text: 'All done.' },
  ],
  // The Agent panel's turn: an edit it allows by itself, then a command it asks about.
  panel: [
    { tool: { name: 'Write', input: { file_path: process.env.FAKE_WRITE_PATH, content: 'module agent; endmodule\n' } } },
    { tool: { name: 'Bash', input: { command: 'mkdir -p build/lint', description: 'lint folder' } } },
    { text: 'All done.' },
  ],
  question: [
    { tool: { name: 'AskUserQuestion', input: { questions: [{ question: 'Which clock?', header: 'Clock', multiSelect: false,
      options: [{ label: '12 MHz', description: 'the board' }, { label: '48 MHz', description: 'the PLL' }] }] } } },
    { text: 'Thanks.' },
  ],
  waiting: [
    { tool: { name: 'Bash', input: { command: 'mkdir -p build/never', description: 'never allowed' } } },
    { text: 'Stopped.' },
  ],
};
// The project window's turns, chosen by the prompt: text that streams in
// over several pieces, a command the panel asks about, and text that
// streams until the CLI hangs up.
const windowScripts = [
  { prompt: 'explain the counter', steps: [
    { pieces: ['# Plan\n', 'The ', '**counter** ', 'wraps ', 'every ', '1.4 s.'], pause: 150 }] },
  { prompt: 'make the lint folder', steps: [
    { tool: { name: 'Bash', input: { command: 'mkdir -p build/lint', description: 'lint folder' } } },
    { text: 'The lint folder is there.' }] },
  { prompt: 'count forever', steps: [{ endless: true, pause: 100 }] },
  { prompt: '', steps: [{ text: 'Hello again.' }] },
];
const named = process.env.FAKE_SCRIPT ?? 'turn';
const script = scripts[named];

const texts = (message) => typeof message.content === 'string' ? [message.content]
  : (message.content ?? []).filter((block) => block.type === 'text').map((block) => block.text);
const toolResults = (message) => Array.isArray(message.content)
  ? message.content.filter((block) => block.type === 'tool_result').length : 0;

// The step of a main request: by the count of tool results so far, or in
// the window's script by the latest prompt and the results since it.
function stepOf(messages) {
  if (named !== 'window') {
    const results = messages.reduce((sum, message) => sum + toolResults(message), 0);
    return script[Math.min(results, script.length - 1)];
  }
  let last = -1;
  messages.forEach((message, index) => {
    if (message.role === 'user' && toolResults(message) === 0 && texts(message).length > 0) last = index;
  });
  const prompt = last >= 0 ? texts(messages[last]).join('\n') : '';
  const chosen = windowScripts.find((entry) => prompt.includes(entry.prompt));
  const results = messages.slice(last + 1).reduce((sum, message) => sum + toolResults(message), 0);
  console.log(`${chosen.prompt || 'other'} ${results}`);
  return chosen.steps[Math.min(results, chosen.steps.length - 1)];
}

const event = (type, data) => `event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`;
const start = (id) => event('message_start', { message: { id, type: 'message', role: 'assistant', model: 'claude-fake',
  content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 10, output_tokens: 1 } } });
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Text that arrives piece by piece; an endless step goes on until the
// client hangs up (two minutes at most).
async function streamPieces(step, id, response) {
  let closed = false;
  response.on('close', () => { closed = true; });
  response.write(start(id));
  response.write(event('content_block_start', { index: 0, content_block: { type: 'text', text: '' } }));
  const pieces = step.endless ? Array.from({ length: 1200 }, (_, i) => `tick ${i} `) : step.pieces;
  for (const text of pieces) {
    if (closed) return;
    response.write(event('content_block_delta', { index: 0, delta: { type: 'text_delta', text } }));
    await sleep(step.pause);
  }
  if (closed) return;
  response.write(event('content_block_stop', { index: 0 }));
  response.write(event('message_delta', { delta: { stop_reason: 'end_turn', stop_sequence: null }, usage: { output_tokens: 5 } }));
  response.end(event('message_stop', {}));
}

function events(step, id) {
  const out = [start(id)];
  const send = (type, data) => out.push(event(type, data));
  if (step.tool) {
    send('content_block_start', { index: 0, content_block: { type: 'tool_use', id: `toolu_${id}`, name: step.tool.name, input: {} } });
    send('content_block_delta', { index: 0, delta: { type: 'input_json_delta', partial_json: JSON.stringify(step.tool.input) } });
  } else {
    send('content_block_start', { index: 0, content_block: { type: 'text', text: '' } });
    send('content_block_delta', { index: 0, delta: { type: 'text_delta', text: step.text } });
  }
  send('content_block_stop', { index: 0 });
  send('message_delta', { delta: { stop_reason: step.tool ? 'tool_use' : 'end_turn', stop_sequence: null }, usage: { output_tokens: 5 } });
  send('message_stop', {});
  return out.join('');
}

let counter = 0;
const server = http.createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    if (request.url.startsWith('/v1/messages/count_tokens')) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ input_tokens: 42 }));
      return;
    }
    if (!request.url.startsWith('/v1/messages')) {
      response.writeHead(404, { 'content-type': 'application/json' });
      response.end('{}');
      return;
    }
    // Whether a request carried the marker (a project's CLAUDE.md, say).
    if (process.env.FAKE_MARKER && body.includes(process.env.FAKE_MARKER)) console.log('saw the marker');
    let parsed = {};
    try { parsed = JSON.parse(body); } catch { /* answered as a side request */ }
    // The main loop sends the tools; side requests (titles and the like) get plain text.
    const main = Array.isArray(parsed.tools) && parsed.tools.length > 0;
    const step = main ? stepOf(parsed.messages) : { text: 'Title' };
    const id = `msg_${++counter}`;
    if (parsed.stream === false) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ id, type: 'message', role: 'assistant', model: 'claude-fake',
        content: [{ type: 'text', text: step.text ?? 'ok' }], stop_reason: 'end_turn', stop_sequence: null,
        usage: { input_tokens: 1, output_tokens: 1 } }));
      return;
    }
    response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    if (step.pieces || step.endless) streamPieces(step, id, response);
    else response.end(events(step, id));
  });
});
server.listen(0, '127.0.0.1', () => { console.log(server.address().port); });
