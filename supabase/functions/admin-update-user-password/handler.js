// admin-update-user-password: an administrator changes another user's name,
// e-mail, city, signature, role and, optionally, password. The account goes
// through the auth service's admin API; the profile and responsible rows
// through the table API with the service role. Plain JavaScript with nothing
// from a particular runtime: fetch and the environment are handed in, so the
// hosted edge runtime (index.ts) and Node.js run the very same code.
//
// Request: POST, "Authorization: Bearer <the administrator's access token>",
// body {"userId", "nome", "email", "cidade"?, "assinatura"?, "role",
// "password"?}. Reply: 200 {"success": true}, or an error status with
// {"error": "<text>"}.

/**
 * @typedef {{ SUPABASE_URL: string, SUPABASE_ANON_KEY: string, SUPABASE_SERVICE_ROLE_KEY: string }} Env
 * @typedef {{ fetch: typeof fetch, env: Env }} Deps
 */

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const MIN_PASSWORD = 6;
const ROLES = ['veterinario', 'administrador'];

class Refusal extends Error {
  /** @param {number} status @param {string} message */
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/** @param {number} status @param {unknown} body */
function json(status, body) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
  });
}

/**
 * The role rule of the row rules: trimmed, without accents, in lower case.
 * @param {unknown} role
 */
export function normalizedRole(role) {
  if (typeof role !== 'string') return '';
  return role
    .replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, '')
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase();
}

/**
 * Checks the body and returns the fields to write.
 * @param {unknown} body
 */
export function validate(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body))
    throw new Refusal(400, 'Corpo da requisição inválido: esperado um objeto JSON.');
  /** @type {Record<string, unknown>} */
  const b = /** @type {any} */ (body);
  /** @type {Record<string, string | undefined>} */
  const f = {};
  for (const key of ['userId', 'nome', 'email', 'cidade', 'assinatura', 'role', 'password']) {
    const v = b[key];
    if (v === undefined || v === null) continue;
    if (typeof v !== 'string') throw new Refusal(400, 'Todos os campos devem ser textos.');
    if (v.includes('\u0000')) throw new Refusal(400, 'Os campos não podem conter o caractere NUL.');
    f[key] = v;
  }
  if (!f.userId || !UUID.test(f.userId)) throw new Refusal(400, 'Campo userId ausente ou inválido.');
  if (!f.nome || f.nome.trim() === '') throw new Refusal(400, 'Campo nome é obrigatório.');
  const email = (f.email ?? '').trim().toLowerCase();
  if (!email.includes('@') || /\s/.test(email)) throw new Refusal(400, 'Campo email ausente ou inválido.');
  if (f.password !== undefined && f.password.length < MIN_PASSWORD)
    throw new Refusal(400, `A senha deve ter pelo menos ${MIN_PASSWORD} caracteres.`);
  const role = normalizedRole(f.role);
  if (!ROLES.includes(role))
    throw new Refusal(400, 'Campo role deve ser "veterinario" ou "administrador".');
  return {
    userId: f.userId.toLowerCase(),
    nome: f.nome,
    email,
    cidade: f.cidade ? f.cidade : null,
    assinatura: f.assinatura ? f.assinatura : null,
    role,
    password: f.password,
  };
}

/**
 * @param {Deps} deps
 * @param {string} path
 * @param {{ method?: string, token?: string, body?: unknown, prefer?: string }} [options]
 */
async function call(deps, path, options = {}) {
  const { env, fetch } = deps;
  const token = options.token ?? env.SUPABASE_SERVICE_ROLE_KEY;
  /** @type {Record<string, string>} */
  const headers = {
    apikey: options.token ? env.SUPABASE_ANON_KEY : env.SUPABASE_SERVICE_ROLE_KEY,
    Authorization: `Bearer ${token}`,
  };
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  if (options.prefer) headers.Prefer = options.prefer;
  const response = await fetch(`${env.SUPABASE_URL}${path}`, {
    method: options.method ?? 'GET',
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
  });
  const text = await response.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch {
    data = text;
  }
  return { status: response.status, ok: response.ok, data };
}

/** @param {{ data: any }} reply */
function detail(reply) {
  const d = reply.data;
  if (d && typeof d === 'object') return d.msg ?? d.message ?? d.error_description ?? d.error ?? JSON.stringify(d);
  return String(d ?? '');
}

/**
 * Updates a row by key and inserts it when there is none.
 * @param {Deps} deps @param {string} table @param {string} key @param {string} id
 * @param {Record<string, unknown>} values
 */
async function upsertRow(deps, table, key, id, values) {
  const path = `/rest/v1/${table}?${key}=eq.${id}`;
  const updated = await call(deps, path, { method: 'PATCH', body: values, prefer: 'return=representation' });
  if (!updated.ok) throw new Error(detail(updated));
  if (Array.isArray(updated.data) && updated.data.length > 0) return;
  const inserted = await call(deps, `/rest/v1/${table}`, { method: 'POST', body: { [key]: id, ...values } });
  if (!inserted.ok) throw new Error(detail(inserted));
}

/**
 * @param {Request} request
 * @param {Deps} deps
 * @returns {Promise<Response>}
 */
export async function handleRequest(request, deps) {
  try {
    if (request.method !== 'POST') throw new Refusal(405, 'Método não permitido.');

    // The caller: a live session of a signed-in user.
    const auth = request.headers.get('Authorization') ?? '';
    const match = /^Bearer\s+(\S+)$/i.exec(auth);
    if (!match) throw new Refusal(401, 'Invalid credentials');
    const caller = await call(deps, '/auth/v1/user', { token: match[1] });
    if (!caller.ok || !caller.data || typeof caller.data.id !== 'string')
      throw new Refusal(401, 'Invalid credentials');

    // An administrator, by the same rule as the row rules.
    const own = await call(deps, `/rest/v1/profiles?select=role&user_id=eq.${caller.data.id}`);
    if (!own.ok) throw new Error(detail(own));
    const isAdministrator =
      Array.isArray(own.data) && own.data.some((p) => normalizedRole(p.role) === 'administrador');
    if (!isAdministrator)
      throw new Refusal(403, 'Apenas Administradores podem alterar dados e senha de outros usuários.');

    let body;
    try {
      body = JSON.parse(await request.text());
    } catch {
      throw new Refusal(400, 'Corpo da requisição inválido: esperado um objeto JSON.');
    }
    const input = validate(body);

    // The account first: a taken e-mail or a refused password leaves
    // everything as it was.
    const target = await call(deps, `/auth/v1/admin/users/${input.userId}`);
    if (target.status === 404) throw new Refusal(404, 'Usuário não encontrado.');
    if (!target.ok) throw new Error(detail(target));
    const before = target.data;
    /** @type {Record<string, unknown>} */
    const attributes = {
      email: input.email,
      user_metadata: { ...(before.user_metadata ?? {}), nome: input.nome, role: input.role },
    };
    if (input.password !== undefined) attributes.password = input.password;
    const account = await call(deps, `/auth/v1/admin/users/${input.userId}`, { method: 'PUT', body: attributes });
    if (account.status === 422 && account.data && account.data.error_code === 'email_exists')
      throw new Refusal(409, 'Já existe um usuário com este e-mail.');
    if (!account.ok) throw new Refusal(account.status >= 500 ? 502 : 400, detail(account));

    // Then the rows. If they cannot be written, the account's e-mail and
    // name go back to what they were; a new password cannot be taken back.
    try {
      const shared = { nome: input.nome, email: input.email, cidade: input.cidade, role: input.role };
      await upsertRow(deps, 'profiles', 'user_id', input.userId, { ...shared, assinatura: input.assinatura });
      await upsertRow(deps, 'responsavel_pelo_atendimento', 'id', input.userId, shared);
    } catch (e) {
      await call(deps, `/auth/v1/admin/users/${input.userId}`, {
        method: 'PUT',
        body: { email: before.email, user_metadata: before.user_metadata ?? {} },
      });
      const message = e instanceof Error ? e.message : String(e);
      const note = input.password !== undefined ? ' A nova senha já está valendo.' : '';
      return json(500, { error: `Não foi possível salvar o perfil do usuário: ${message}.${note}` });
    }
    return json(200, { success: true });
  } catch (e) {
    if (e instanceof Refusal) return json(e.status, { error: e.message });
    return json(500, { error: e instanceof Error ? e.message : String(e) });
  }
}
