// Runs one call of a server function's handler module under Node.js, as the
// hosted edge runtime would: the local back-end writes the request as JSON on
// standard input ({method, url, headers: [[name, value]...], body}) and reads
// the reply as JSON from standard output ({status, headers, body}).
import { pathToFileURL } from 'node:url';

const [, , modulePath] = process.argv;

async function readInput() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return JSON.parse(Buffer.concat(chunks).toString('utf8'));
}

function errorReply(status, message) {
  return new Response(JSON.stringify({ error: message }), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

const input = await readInput();
let response;
try {
  const { handleRequest } = await import(pathToFileURL(modulePath).href);
  const bodyless = input.method === 'GET' || input.method === 'HEAD';
  const request = new Request(input.url, {
    method: input.method,
    headers: input.headers,
    body: bodyless ? undefined : input.body,
  });
  const env = {
    SUPABASE_URL: process.env.SUPABASE_URL,
    SUPABASE_ANON_KEY: process.env.SUPABASE_ANON_KEY,
    SUPABASE_SERVICE_ROLE_KEY: process.env.SUPABASE_SERVICE_ROLE_KEY,
  };
  response = await handleRequest(request, { fetch: globalThis.fetch, env });
} catch (e) {
  response = errorReply(500, `A função falhou: ${e && e.message ? e.message : String(e)}`);
}
const body = await response.text();
process.stdout.write(
  JSON.stringify({ status: response.status, headers: Object.fromEntries(response.headers), body }),
);
