// The admin function's module, run under Node.js exactly as the edge runtime
// runs it, against a local back-end (started by HostedKitTest, which hands
// its address, keys and accounts over in the environment).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { handleRequest } from '../../../supabase/functions/admin-update-user-password/handler.js';

const env = {
  SUPABASE_URL: process.env.VARNEL_URL,
  SUPABASE_ANON_KEY: process.env.VARNEL_ANON_KEY,
  SUPABASE_SERVICE_ROLE_KEY: process.env.VARNEL_SERVICE_ROLE_KEY,
};
const target = { id: process.env.TARGET_ID, email: process.env.TARGET_EMAIL, password: process.env.TARGET_PASSWORD };

async function signIn(email, password) {
  const r = await fetch(`${env.SUPABASE_URL}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: env.SUPABASE_ANON_KEY, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const body = await r.json();
  return r.ok ? body.access_token : null;
}

async function invoke(token, body, method = 'POST') {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const request = new Request('http://functions.test/admin-update-user-password', {
    method,
    headers,
    body: method === 'POST' ? (typeof body === 'string' ? body : JSON.stringify(body)) : undefined,
  });
  const response = await handleRequest(request, { fetch, env });
  return { status: response.status, body: JSON.parse(await response.text()) };
}

async function row(table, key, id) {
  const r = await fetch(`${env.SUPABASE_URL}/rest/v1/${table}?${key}=eq.${id}`, {
    headers: { apikey: env.SUPABASE_SERVICE_ROLE_KEY, Authorization: `Bearer ${env.SUPABASE_SERVICE_ROLE_KEY}` },
  });
  const rows = await r.json();
  return rows[0];
}

const admin = () => signIn(process.env.ADMIN_EMAIL, process.env.ADMIN_PASSWORD);

test('an administrator changes another user\'s password, name and details', async () => {
  const reply = await invoke(await admin(), {
    userId: target.id.toUpperCase(),
    nome: 'Davi Souza',
    email: ` ${target.email.toUpperCase()} `,
    cidade: 'Uberaba',
    role: 'Veterinário',
    password: 'senha-nova-9',
  });
  assert.deepEqual(reply, { status: 200, body: { success: true } });
  assert.equal(await signIn(target.email, target.password), null);
  assert.ok(await signIn(target.email, 'senha-nova-9'));
  target.password = 'senha-nova-9';
  const profile = await row('profiles', 'user_id', target.id);
  assert.deepEqual([profile.nome, profile.email, profile.cidade, profile.assinatura, profile.role],
    ['Davi Souza', target.email, 'Uberaba', null, 'veterinario']);
  const responsible = await row('responsavel_pelo_atendimento', 'id', target.id);
  assert.deepEqual([responsible.nome, responsible.cidade, responsible.role], ['Davi Souza', 'Uberaba', 'veterinario']);
});

test('without a password the password stays', async () => {
  const reply = await invoke(await admin(), { userId: target.id, nome: 'Davi S.', email: target.email, role: 'veterinario' });
  assert.equal(reply.status, 200);
  assert.ok(await signIn(target.email, target.password));
  assert.equal((await row('profiles', 'user_id', target.id)).nome, 'Davi S.');
});

test('a consultant is refused and nothing changes', async () => {
  const token = await signIn(process.env.CONSULTANT_EMAIL, process.env.CONSULTANT_PASSWORD);
  const reply = await invoke(token, {
    userId: target.id, nome: 'Tomado', email: target.email, role: 'administrador', password: 'tomada-123',
  });
  assert.deepEqual(reply, {
    status: 403, body: { error: 'Apenas Administradores podem alterar dados e senha de outros usuários.' },
  });
  assert.ok(await signIn(target.email, target.password));
  const profile = await row('profiles', 'user_id', target.id);
  assert.deepEqual([profile.nome, profile.role], ['Davi S.', 'veterinario']);
});

test('a taken e-mail changes nothing, not even the password', async () => {
  const reply = await invoke(await admin(), {
    userId: target.id, nome: 'Outro', email: process.env.CONSULTANT_EMAIL, role: 'veterinario', password: 'nao-vale-1',
  });
  assert.deepEqual(reply, { status: 409, body: { error: 'Já existe um usuário com este e-mail.' } });
  assert.ok(await signIn(target.email, target.password));
  assert.equal((await row('profiles', 'user_id', target.id)).nome, 'Davi S.');
});

test('bad requests get an error status with an error text', async () => {
  const token = await admin();
  const valid = { userId: target.id, nome: 'Davi', email: target.email, role: 'veterinario' };
  const cases = [
    ['no token', null, valid, 401, 'Invalid credentials'],
    ['a token that is no token', 'abc.def.ghi', valid, 401, 'Invalid credentials'],
    ['a body that is no JSON', token, '{"userId":', 400, 'Corpo da requisição inválido: esperado um objeto JSON.'],
    ['a body that is a list', token, [valid], 400, 'Corpo da requisição inválido: esperado um objeto JSON.'],
    ['no userId', token, { ...valid, userId: undefined }, 400, 'Campo userId ausente ou inválido.'],
    ['a userId that is no UUID', token, { ...valid, userId: '42' }, 400, 'Campo userId ausente ou inválido.'],
    ['a blank name', token, { ...valid, nome: '  ' }, 400, 'Campo nome é obrigatório.'],
    ['a name that is a number', token, { ...valid, nome: 7 }, 400, 'Todos os campos devem ser textos.'],
    ['an e-mail without @', token, { ...valid, email: 'davi' }, 400, 'Campo email ausente ou inválido.'],
    ['an unknown role', token, { ...valid, role: 'admin' }, 400, 'Campo role deve ser "veterinario" ou "administrador".'],
    ['a short password', token, { ...valid, password: '123' }, 400, 'A senha deve ter pelo menos 6 caracteres.'],
    ['an unknown user', token, { ...valid, userId: '7b0c6f5e-4a43-4f0e-9d4c-000000000099' }, 404, 'Usuário não encontrado.'],
  ];
  for (const [name, t, body, status, error] of cases) {
    const reply = await invoke(t, body);
    assert.deepEqual(reply, { status, body: { error } }, name);
  }
  assert.equal((await invoke(token, null, 'GET')).status, 405);
  assert.equal((await row('profiles', 'user_id', target.id)).nome, 'Davi S.');
});
