-- The dashboard's figures in one request: the unarchived visits counted per
-- responsible person, one row per responsavel_id that has any (whether or
-- not that person is still listed). It runs with the caller's rights, so the
-- row rules apply exactly as when the caller reads the visits: an account
-- without a profile counts nothing. Safe to run again.
create or replace function public.contar_atendimentos_por_responsavel()
returns table (responsavel_id uuid, quantidade bigint)
language sql stable security invoker set search_path = public, pg_temp as $$
  select v.responsavel_id, count(*)
  from public.atendimento_externo v
  where v.deleted_at is null
  group by v.responsavel_id
$$;

revoke execute on function public.contar_atendimentos_por_responsavel() from public, anon;
grant execute on function public.contar_atendimentos_por_responsavel() to authenticated, service_role;
