// The official JavaScript client reading the whole visit list the way its
// users do: one .range() page of 1,000 rows after the other, in the list's
// order plus id. Prints one JSON line: rows, first run and warm median in ms.
//
// Environment: VARNEL_URL, VARNEL_ANON_KEY, ADMIN_EMAIL, ADMIN_PASSWORD, RUNS.
import { createClient } from '@supabase/supabase-js';

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const columns =
  'id,cliente_id,responsavel_id,data_visita,data_relatorio,datahorafinalizandoatendimento,objetivo_id,' +
  'objetivo_outros,classificacao_id,relatorio,participantes,localizacao,geofinalizado,imagem_1_path,' +
  'imagem_2_path,imagem_3_path,imagem_4_path,imagens_observacoes,created_at,updated_at,deleted_at';
const pageSize = 1000;

const db = createClient(env('VARNEL_URL'), env('VARNEL_ANON_KEY'), {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
});
const signIn = await db.auth.signInWithPassword({ email: env('ADMIN_EMAIL'), password: env('ADMIN_PASSWORD') });
if (signIn.error) throw new Error(signIn.error.message);

async function readAll() {
  const rows = [];
  for (let from = 0; ; from += pageSize) {
    const { data, error } = await db
      .from('atendimento_externo')
      .select(columns)
      .is('deleted_at', null)
      .order('data_visita', { ascending: false, nullsFirst: false })
      .order('id', { ascending: true })
      .range(from, from + pageSize - 1);
    if (error) throw new Error(error.message);
    for (const row of data) rows.push(row);
    if (data.length < pageSize) return rows;
  }
}

const runs = Number(process.env.RUNS || '3');
const times = [];
let rows = 0;
for (let i = 0; i <= runs; ++i) {
  const start = performance.now();
  rows = (await readAll()).length;
  times.push(performance.now() - start);
}
const warm = times.slice(1).sort((a, b) => a - b);
console.log(JSON.stringify({ rows, first: times[0], warm: warm.length ? warm[Math.floor(warm.length / 2)] : times[0] }));
